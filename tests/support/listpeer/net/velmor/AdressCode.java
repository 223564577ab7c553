package net.velmor;

public class AdressCode implements java.io.Serializable {
    private static final long serialVersionUID = -6228294111982094999L;
    public String code;
    public String replace;
    public boolean total;

    public AdressCode(String code, String replace, boolean total) {
        this.code = code;
        this.replace = replace;
        this.total = total;
    }
}
