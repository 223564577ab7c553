package net.velmor;

public class CrKey implements java.io.Serializable {
    private static final long serialVersionUID = 5637206748145172888L;
    public String sKey;
    public String sIVx;

    public CrKey(String sKey, String sIVx) {
        this.sKey = sKey;
        this.sIVx = sIVx;
    }
}
