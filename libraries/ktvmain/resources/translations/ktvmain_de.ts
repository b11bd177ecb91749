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
<context>
    <name>ktv_MessageBox</name>
    <message>
        <source>Form</source>
        <comment>IDS_KTVMBXFRMCAPTION</comment>
        <translation>Formular</translation>
    </message>
</context>
<context>
    <name>LightThemeForm</name>
    <message>
        <source>Form</source>
        <comment>IDS_KTVERRFRMCAPTION</comment>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Show details</source>
        <comment>IDS_KTVERRFRMOFFDTLTEXT</comment>
        <translation>Details anzeigen</translation>
    </message>
    <message>
        <source>Hide details</source>
        <comment>IDS_KTVERRFRMONDTLTEXT</comment>
        <translation>Details ausblenden</translation>
    </message>
    <message>
        <source>Form</source>
        <comment>IDS_KTVOPTFRMCAPTION</comment>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Do not show me this again.</source>
        <comment>IDS_KTVOPTFRMDNSMTA</comment>
        <translation>Diese Meldung nicht mehr anzeigen.</translation>
    </message>
    <message>
        <source>Form</source>
        <comment>IDS_KTVPLDLGCAPTION</comment>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Please wait...</source>
        <comment>IDS_KTVPLDLGWAITTEXT</comment>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>IDS_KTVAGRFRMCLOSETITLE</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Form</source>
        <comment>IDS_KTVPPDLGCAPTION</comment>
        <translation>Formular</translation>
    </message>
    <message>
        <source>I Agree</source>
        <comment>IDS_KTVPPDLGAGREEBTNTEXT</comment>
        <translation>Zustimmen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>IDS_KTVPPDLGDECLINEBTNTEXT</comment>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>KTVQtFacility</name>
    <message>
        <source>Tessarin KTV</source>
        <comment>IDS_KTVMBXDLGCAPTION</comment>
        <translation>Tessarin KTV</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <comment>IDS_KTVSTEDLGTITLE</comment>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>KTVVorqQtFacility</name>
    <message>
        <source>Close</source>
        <comment>IDS_KTVERRDLGCLOSE</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>IDS_KTVCDBDLGCLOSETITLE</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>IDS_KTVOMBDLGCLOSETITLE</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>IDS_KTVACBICRDLGCLOSETT</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Tessarin Privacy Statement</source>
        <comment>IDS_KTVACBPRIVDLGPRIVACYTITLE</comment>
        <translation>Tessarin-Datenschutzerklärung</translation>
    </message>
    <message>
        <source>&lt;p&gt;Tessarin respects your privacy. Please take a moment to read the &lt;a href="%{privacy_link}"&gt;Tessarin Privacy Statement&lt;/a&gt; before you use this product.&lt;/p&gt;</source>
        <comment>IDS_KTVACBPRIVDLGPRIVACYDESC</comment>
        <translation>&lt;p&gt;Tessarin achtet Ihre Privatsphäre. Bitte lesen Sie die &lt;a href="%{privacy_link}"&gt;Tessarin-Datenschutzerklärung&lt;/a&gt;, bevor Sie dieses Produkt verwenden.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>I have read the Tessarin Privacy Statement and I accept that my personal information is used as it describes, including its transfer to other countries.</source>
        <comment>IDS_KTVACBPRIVDLGPRIVACYLEGALTEXT</comment>
        <translation>Ich habe die Tessarin-Datenschutzerklärung gelesen und bin damit einverstanden, dass meine personenbezogenen Daten wie dort beschrieben verwendet werden, einschließlich ihrer Übermittlung in andere Länder.</translation>
    </message>
    <message>
        <source>Internet Connection Required</source>
        <comment>IDS_KTVACBICRDLG_CAPTION</comment>
        <translation>Internetverbindung erforderlich</translation>
    </message>
    <message>
        <source>&lt;p style="white-space:pre-wrap;"&gt;An Internet connection was not detected. To view the %1, connect to the Internet and try again or visit &lt;span style="color:#0969da;"&gt;%2&lt;/span&gt;.&lt;/p&gt;</source>
        <comment>IDS_KTVACBICRDLG_DETAIL</comment>
        <translation>&lt;p style="white-space:pre-wrap;"&gt;Es wurde keine Internetverbindung erkannt. Um die %1 anzuzeigen, stellen Sie eine Verbindung mit dem Internet her und versuchen Sie es erneut, oder besuchen Sie &lt;span style="color:#0969da;"&gt;%2&lt;/span&gt;.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Tessarin privacy policy</source>
        <comment>IDS_KTVACBICRDLG_POLTYPE_PRIVACY</comment>
        <translation>Tessarin-Datenschutzrichtlinie</translation>
    </message>
    <message>
        <source>Tessarin export compliance policy</source>
        <comment>IDS_KTVACBICRDLG_POLTYPE_EXPCOMPLIANCE</comment>
        <translation>Tessarin-Exportkontrollrichtlinie</translation>
    </message>
</context>
</TS>
