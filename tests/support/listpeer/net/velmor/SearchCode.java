package net.velmor;

public class SearchCode implements java.io.Serializable {
    private static final long serialVersionUID = 1353547825927416344L;
    public int type;
    public String code;

    public SearchCode(String code, int type) {
        this.type = type;
        this.code = code;
    }
}
