<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConnectDialog</name>
    <message>
        <source>Robot log</source>
        <translation>Roboterprotokoll</translation>
    </message>
    <message>
        <source>New workspace</source>
        <translation>Neuer Arbeitsbereich</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <comment>a workspace&apos;s name and its number among the workspaces of the same name</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Robots</source>
        <translation>Roboter</translation>
    </message>
    <message>
        <source>Lumenforge Connect</source>
        <translation>Lumenforge Connect</translation>
    </message>
    <message>
        <source>Workspace</source>
        <translation>Arbeitsbereich</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>Beschriftung</translation>
    </message>
    <message>
        <source>PushButton</source>
        <translation>Schaltfläche</translation>
    </message>
    <message>
        <source>Add Workspace</source>
        <translation>Arbeitsbereich hinzufügen</translation>
    </message>
    <message>
        <source>Credentials not loaded</source>
        <translation>Zugangsdaten nicht geladen</translation>
    </message>
    <message>
        <source>Remove Workspace</source>
        <translation>Arbeitsbereich entfernen</translation>
    </message>
    <message>
        <source>Workspace credentials and vault secrets will be removed from your machine. Do you want to continue?</source>
        <translation>Die Zugangsdaten des Arbeitsbereichs und die Geheimnisse im Tresor werden von diesem Rechner entfernt. Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Already connected</source>
        <translation>Bereits verbunden</translation>
    </message>
    <message>
        <source>This workspace is already connected.</source>
        <translation>Dieser Arbeitsbereich ist bereits verbunden.</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>The robot %1 could not be started.</source>
        <translation>Der Roboter %1 konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>The sign-in to %1 did not complete.</source>
        <translation>Die Anmeldung bei %1 wurde nicht abgeschlossen.</translation>
    </message>
    <message>
        <source>Please check your credentials and try again.</source>
        <translation>Bitte prüfen Sie Ihre Zugangsdaten und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The robot program ended before it listed the robots.</source>
        <translation>Das Roboterprogramm wurde beendet, bevor es die Roboter aufgelistet hat.</translation>
    </message>
    <message>
        <source>The robot has to be restarted in order to enable lock mode. Do you want to restart now?</source>
        <translation>Der Roboter muss neu gestartet werden, um den Sperrmodus einzuschalten. Möchten Sie ihn jetzt neu starten?</translation>
    </message>
    <message>
        <source>The robot has to be restarted in order to disable lock mode. Do you want to restart now?</source>
        <translation>Der Roboter muss neu gestartet werden, um den Sperrmodus auszuschalten. Möchten Sie ihn jetzt neu starten?</translation>
    </message>
    <message>
        <source>Lock Mode</source>
        <translation>Sperrmodus</translation>
    </message>
    <message>
        <source>Not Found</source>
        <translation>Nicht gefunden</translation>
    </message>
    <message>
        <source>Cannot find &quot;%1&quot;.</source>
        <translation>„%1“ wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Enter your workspace</source>
        <translation>Arbeitsbereich eingeben</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Enter your email</source>
        <translation>E-Mail-Adresse eingeben</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Enter your password</source>
        <translation>Passwort eingeben</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Word match</source>
        <translation>Ganze Wörter</translation>
    </message>
    <message>
        <source>Case sensitive</source>
        <translation>Groß-/Kleinschreibung beachten</translation>
    </message>
    <message>
        <source>Clear Logs</source>
        <translation>Protokolle leeren</translation>
    </message>
    <message>
        <source>There are no robots connected.</source>
        <translation>Es sind keine Roboter verbunden.</translation>
    </message>
    <message>
        <source>This robot is currently offline.
Please connect it or select another one.</source>
        <translation>Dieser Roboter ist derzeit offline.
Bitte verbinden Sie ihn oder wählen Sie einen anderen aus.</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>%1 new messages</source>
        <translation>%1 neue Nachrichten</translation>
    </message>
    <message>
        <source>ROBOTS</source>
        <translation>ROBOTER</translation>
    </message>
    <message>
        <source>WS</source>
        <translation>AB</translation>
    </message>
    <message>
        <source>Credentials not saved</source>
        <translation>Zugangsdaten nicht gespeichert</translation>
    </message>
    <message>
        <source>The robot %1 cannot be connected.</source>
        <translation>Der Roboter %1 kann nicht verbunden werden.</translation>
    </message>
    <message>
        <source>The robots to reconnect were not saved.</source>
        <translation>Die wieder zu verbindenden Roboter wurden nicht gespeichert.</translation>
    </message>
    <message>
        <source>The workspace no longer offers the robot %1.</source>
        <translation>Der Arbeitsbereich bietet den Roboter %1 nicht mehr an.</translation>
    </message>
    <message>
        <source>The robot program crashed before the robot connected.</source>
        <translation>Das Roboterprogramm ist abgestürzt, bevor der Roboter verbunden war.</translation>
    </message>
    <message>
        <source>The robot program ended with status %1 before the robot connected.</source>
        <translation>Das Roboterprogramm wurde mit Status %1 beendet, bevor der Roboter verbunden war.</translation>
    </message>
    <message>
        <source>The robot %1 did not connect.</source>
        <translation>Der Roboter %1 wurde nicht verbunden.</translation>
    </message>
</context>
<context>
    <name>ProcHandler</name>
    <message>
        <source>Lumenforge</source>
        <translation>Lumenforge</translation>
    </message>
</context>
<context>
    <name>QButton</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <source>Lumenforge</source>
        <translation>Lumenforge</translation>
    </message>
    <message>
        <source>&amp;Get Logs</source>
        <translation>&amp;Protokolle abrufen</translation>
    </message>
    <message>
        <source>&amp;Auto-Start</source>
        <translation>&amp;Automatisch starten</translation>
    </message>
    <message>
        <source>&amp;Do not Auto-Start</source>
        <translation>&amp;Nicht automatisch starten</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Robot connected to </source>
        <translation>Roboter verbunden mit </translation>
    </message>
</context>
<context>
    <name>QGrip</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Lumenforge</source>
        <translation>Lumenforge</translation>
    </message>
    <message>
        <source>Lumenforge couldn&apos;t detect any system tray on this system.</source>
        <translation>Lumenforge konnte auf diesem System keinen Infobereich der Kontrollleiste finden.</translation>
    </message>
</context>
<context>
    <name>RobotControl</name>
    <message>
        <source>The lock file %1 could not be written: %2.</source>
        <translation>Die Sperrdatei %1 konnte nicht geschrieben werden: %2.</translation>
    </message>
    <message>
        <source>The lock file %1 could not be removed: %2.</source>
        <translation>Die Sperrdatei %1 konnte nicht entfernt werden: %2.</translation>
    </message>
    <message>
        <source>the robot has no id</source>
        <translation>der Roboter hat keine Kennung</translation>
    </message>
    <message>
        <source>it is not a regular file, so it was left alone</source>
        <translation>sie ist keine reguläre Datei und wurde daher nicht angetastet</translation>
    </message>
    <message>
        <source>a link is in its place</source>
        <translation>an ihrer Stelle steht eine Verknüpfung</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>sie ist keine reguläre Datei</translation>
    </message>
    <message>
        <source>it is also linked from elsewhere, so it was left alone</source>
        <translation>sie ist auch von anderswo verknüpft und wurde daher nicht angetastet</translation>
    </message>
</context>
<context>
    <name>StatusDialog</name>
    <message>
        <source>Lumenforge Connect ( demo.lumenforge.io )</source>
        <translation>Lumenforge Connect ( demo.lumenforge.io )</translation>
    </message>
    <message>
        <source>Current State:</source>
        <translation>Aktueller Status:</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Protokolle</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
</context>
<context>
    <name>TreeHeader</name>
    <message>
        <source>Connect All</source>
        <translation>Alle verbinden</translation>
    </message>
    <message>
        <source>Disconnect All</source>
        <translation>Alle trennen</translation>
    </message>
</context>
<context>
    <name>TreeItem</name>
    <message>
        <source>connected</source>
        <translation>verbunden</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>wird verbunden</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>locked</source>
        <translation>gesperrt</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>Protokolle</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Lock</source>
        <translation>Sperren</translation>
    </message>
    <message>
        <source>%1 new messages</source>
        <translation>%1 neue Nachrichten</translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation>Entsperren</translation>
    </message>
</context>
<context>
    <name>titlebar</name>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Lumenforge RPA</source>
        <translation>Lumenforge RPA</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
</TS>
