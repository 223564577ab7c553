package net.velmor;

public class BinCode implements java.io.Serializable {
    private static final long serialVersionUID = 5342268880977451963L;
    public String name;
    public String code;

    public BinCode(String code, String name) {
        this.name = name;
        this.code = code;
    }
}
