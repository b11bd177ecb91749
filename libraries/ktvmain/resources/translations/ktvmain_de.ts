<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>KTVVorqData</name>
    <message>
        <source>Tessarin Account</source>
        <comment>IDS_KTVBzDLGIDTITLELABEL</comment>
        <translation>Tessarin-Konto</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <comment>IDS_KTVBzDLGIDCONNECTLABEL</comment>
        <translation>Verbindung wird hergestellt...</translation>
    </message>
</context>
</TS>
