package net.velmor;

public class TypeCode implements java.io.Serializable {
    private static final long serialVersionUID = -1679417521360109908L;
    public String name;
    public String code;
    public String gruppe;
    public String fahrzeug;

    public TypeCode(String code, String name, String gruppe, String fahrzeug) {
        this.name = name;
        this.code = code;
        this.gruppe = gruppe;
        this.fahrzeug = fahrzeug;
    }
}
