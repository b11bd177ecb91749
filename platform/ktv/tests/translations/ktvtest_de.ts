<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TestContext</name>
    <message>
        <source>Close</source>
        <comment>IDS_TEST_CLOSE</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Hello %{name}</source>
        <comment>IDS_TEST_HELLO</comment>
        <translation>Hallo %{name}</translation>
    </message>
</context>
<context>
    <name>TestForm</name>
    <message>
        <source>Form title</source>
        <comment>IDS_TEST_FORMTITLE</comment>
        <translation>Formulartitel</translation>
    </message>
    <message>
        <source>Press me</source>
        <comment>IDS_TEST_BUTTON</comment>
        <translation>Drück mich</translation>
    </message>
</context>
</TS>
