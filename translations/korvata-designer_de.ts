<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>TArchiveWatch</name>
    <message>
        <source>Archive Changed</source>
        <translation>Archiv geändert</translation>
    </message>
    <message>
        <source>Archive changed on disk</source>
        <translation>Archiv auf dem Datenträger geändert</translation>
    </message>
    <message>
        <source>Another program changed the archive since it was opened; saving asks whether to overwrite that change.</source>
        <translation>Ein anderes Programm hat das Archiv geändert, seit es geöffnet wurde; beim Speichern wird gefragt, ob diese Änderung überschrieben werden soll.</translation>
    </message>
    <message>
        <source>Save Archive As</source>
        <translation>Archiv speichern unter</translation>
    </message>
    <message>
        <source>Plan archives (*.zip)</source>
        <translation>Planarchive (*.zip)</translation>
    </message>
    <message>
        <source>The archive &quot;%1&quot; was changed by another program.

Reload it?</source>
        <translation>Das Archiv „%1“ wurde von einem anderen Programm geändert.

Neu laden?</translation>
    </message>
    <message>
        <source>The archive &quot;%1&quot; was changed by another program since it was opened.

Overwrite the other change, save under another name, or cancel?</source>
        <translation>Das Archiv „%1“ wurde von einem anderen Programm geändert, seit es geöffnet wurde.

Die andere Änderung überschreiben, unter einem anderen Namen speichern oder abbrechen?</translation>
    </message>
    <message>
        <source>Overwrite</source>
        <translation>Überschreiben</translation>
    </message>
    <message>
        <source>Save As...</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>TComparisonActions</name>
    <message>
        <source>Compare &amp;With...</source>
        <translation>Ver&amp;gleichen mit...</translation>
    </message>
    <message>
        <source>E&amp;nd Comparison</source>
        <translation>Vergleich &amp;beenden</translation>
    </message>
    <message>
        <source>Sort by C&amp;hange</source>
        <translation>Nach Än&amp;derung sortieren</translation>
    </message>
    <message>
        <source>&amp;Result</source>
        <translation>&amp;Ergebnis</translation>
    </message>
    <message>
        <source>&amp;Pronunciation</source>
        <translation>&amp;Aussprache</translation>
    </message>
    <message>
        <source>&amp;Time</source>
        <translation>&amp;Zeit</translation>
    </message>
    <message>
        <source>Compare With</source>
        <translation>Vergleichen mit</translation>
    </message>
    <message>
        <source>Plan archives and documents (*.zip *.zip.bak *.xml);;All files (*)</source>
        <translation>Planarchive und -dokumente (*.zip *.zip.bak *.xml);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Compared with %1: %2 new, %3 gone</source>
        <translation>Verglichen mit %1: %2 neu, %3 entfallen</translation>
    </message>
</context>
<context>
    <name>TComparisonColumns</name>
    <message>
        <source>Change of the result since the older snapshot</source>
        <translation>Änderung des Ergebnisses seit dem älteren Stand</translation>
    </message>
    <message>
        <source>Change of the pronunciation result since the older snapshot</source>
        <translation>Änderung des Ausspracheergebnisses seit dem älteren Stand</translation>
    </message>
    <message>
        <source>Time added since the older snapshot</source>
        <translation>Hinzugekommene Zeit seit dem älteren Stand</translation>
    </message>
</context>
<context>
    <name>TDragOutFolder</name>
    <message>
        <source>Cannot create the folder &quot;%1&quot;!</source>
        <translation>Der Ordner „%1“ kann nicht angelegt werden!</translation>
    </message>
    <message>
        <source>The folder &quot;%1&quot; is not a private folder!</source>
        <translation>Der Ordner „%1“ ist kein privater Ordner!</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;!</source>
        <translation>Die Datei „%1“ kann nicht geschrieben werden!</translation>
    </message>
</context>
<context>
    <name>TEditActions</name>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederherstellen</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>&amp;Ausschneiden</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>&amp;Einfügen</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Löschen</translation>
    </message>
    <message>
        <source>&amp;New Folder</source>
        <translation>&amp;Neuer Ordner</translation>
    </message>
    <message>
        <source>Rena&amp;me</source>
        <translation>&amp;Umbenennen</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Select the folder that is to hold the new folder.</source>
        <translation>Wählen Sie den Ordner, der den neuen Ordner aufnehmen soll.</translation>
    </message>
    <message>
        <source>Read Only: nothing can be added.</source>
        <translation>Schreibgeschützt: Es kann nichts hinzugefügt werden.</translation>
    </message>
    <message>
        <source>Only a course or a folder holds folders.</source>
        <translation>Nur ein Kurs oder ein Ordner kann Ordner enthalten.</translation>
    </message>
    <message>
        <source>This folder holds the most items the course allows (%1).</source>
        <translation>Dieser Ordner enthält bereits so viele Einträge, wie der Kurs erlaubt (%1).</translation>
    </message>
</context>
<context>
    <name>TFilterCount</name>
    <message>
        <source>1 plan shown</source>
        <translation>1 Plan angezeigt</translation>
    </message>
    <message>
        <source>%1 plans shown</source>
        <translation>%1 Pläne angezeigt</translation>
    </message>
</context>
<context>
    <name>TFindBar</name>
    <message>
        <source>Close (Escape)</source>
        <translation>Schließen (Esc)</translation>
    </message>
    <message>
        <source>Close find bar</source>
        <translation>Suchleiste schließen</translation>
    </message>
    <message>
        <source>Find:</source>
        <translation>Suchen:</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Caption, name or ID</source>
        <translation>Beschriftung, Name oder ID</translation>
    </message>
    <message>
        <source>Find Previous (Shift+F3)</source>
        <translation>Vorherigen suchen (Umschalt+F3)</translation>
    </message>
    <message>
        <source>Find previous</source>
        <translation>Vorherigen suchen</translation>
    </message>
    <message>
        <source>Find Next (F3)</source>
        <translation>Nächsten suchen (F3)</translation>
    </message>
    <message>
        <source>Find next</source>
        <translation>Nächsten suchen</translation>
    </message>
    <message>
        <source>Filter: learner</source>
        <translation>Filter: Lerner</translation>
    </message>
    <message>
        <source>Filter learner</source>
        <translation>Lerner filtern</translation>
    </message>
    <message>
        <source>Any learner</source>
        <translation>Alle Lerner</translation>
    </message>
    <message>
        <source>Result &amp;below</source>
        <translation>Ergebnis &amp;unter</translation>
    </message>
    <message>
        <source>Result below, percent</source>
        <translation>Ergebnis unter, Prozent</translation>
    </message>
    <message>
        <source>&amp;Not done</source>
        <translation>&amp;Nicht erledigt</translation>
    </message>
    <message>
        <source>Clear filter</source>
        <translation>Filter löschen</translation>
    </message>
    <message>
        <source>Show all nodes</source>
        <translation>Alle Knoten anzeigen</translation>
    </message>
    <message>
        <source>&amp;Find...</source>
        <translation>&amp;Suchen...</translation>
    </message>
    <message>
        <source>Find Ne&amp;xt</source>
        <translation>Nächs&amp;ten suchen</translation>
    </message>
    <message>
        <source>Find Pre&amp;vious</source>
        <translation>&amp;Vorherigen suchen</translation>
    </message>
    <message>
        <source>&amp;Filter...</source>
        <translation>&amp;Filtern...</translation>
    </message>
    <message>
        <source>C&amp;lear Filter</source>
        <translation>Filter &amp;löschen</translation>
    </message>
    <message>
        <source>%1 hits…</source>
        <translation>%1 Treffer…</translation>
    </message>
    <message>
        <source>No hits</source>
        <translation>Keine Treffer</translation>
    </message>
    <message>
        <source>1 hit</source>
        <translation>1 Treffer</translation>
    </message>
    <message>
        <source>%1 hits</source>
        <translation>%1 Treffer</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>C&amp;hanged since the older snapshot</source>
        <translation>&amp;Geändert seit dem älteren Stand</translation>
    </message>
    <message>
        <source>No &amp;activity since</source>
        <translation>Keine &amp;Aktivität seit</translation>
    </message>
    <message>
        <source>No activity since, date</source>
        <translation>Keine Aktivität seit, Datum</translation>
    </message>
</context>
<context>
    <name>TInspectorActions</name>
    <message>
        <source>P&amp;roperties</source>
        <translation>&amp;Eigenschaften</translation>
    </message>
</context>
<context>
    <name>TKorvataDesignerForm</name>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Grouping</source>
        <translation>&amp;Gruppierung</translation>
    </message>
    <message>
        <source>C&amp;olumns</source>
        <translation>&amp;Spalten</translation>
    </message>
    <message>
        <source>&amp;Expand All</source>
        <translation>Alle &amp;aufklappen</translation>
    </message>
    <message>
        <source>&amp;Collapse All</source>
        <translation>Alle &amp;zuklappen</translation>
    </message>
    <message>
        <source>Show All Tool Buttons</source>
        <translation>Alle Werkzeugschaltflächen anzeigen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>About Korvata Designer</source>
        <translation>Über Korvata Designer</translation>
    </message>
    <message>
        <source>Korvata Designer %1
Learning paths and learning plans.</source>
        <translation>Korvata Designer %1
Lernpfade und Lernpläne.</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>E&amp;xtras</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Öffnen...</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Courses and plans (*.bag *.zip *.xml);;All files (*)</source>
        <translation>Kurse und Pläne (*.bag *.zip *.xml);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>C&amp;lose</source>
        <translation>Schl&amp;ießen</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>Learning path</source>
        <translation>Lernpfad</translation>
    </message>
    <message>
        <source>ToolBar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Saved %1: %2 %3 changed</source>
        <translation>%1 gespeichert: %2 %3 geändert</translation>
    </message>
    <message>
        <source>plan</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>plans</source>
        <translation>Pläne</translation>
    </message>
</context>
<context>
    <name>TLaunchActions</name>
    <message>
        <source>&amp;Player</source>
        <translation>&amp;Player</translation>
    </message>
    <message>
        <source>&amp;Baggage View</source>
        <translation>&amp;Baggage-Ansicht</translation>
    </message>
</context>
<context>
    <name>TNodeInspectorForm</name>
    <message>
        <source>Read Only: the change is not stored.</source>
        <translation>Schreibgeschützt: Die Änderung wird nicht gespeichert.</translation>
    </message>
</context>
<context>
    <name>TPrintActions</name>
    <message>
        <source>&amp;Print...</source>
        <translation>&amp;Drucken...</translation>
    </message>
    <message>
        <source>Print Pre&amp;view</source>
        <translation>Druck&amp;vorschau</translation>
    </message>
    <message>
        <source>&amp;Export PDF...</source>
        <translation>Als &amp;PDF exportieren...</translation>
    </message>
    <message>
        <source>&amp;Fit to page width</source>
        <translation>An Seitenbreite anpasse&amp;n</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>Tree</source>
        <translation>Baum</translation>
    </message>
    <message>
        <source>Fit to page width</source>
        <translation>An Seitenbreite anpassen</translation>
    </message>
    <message>
        <source>Export PDF</source>
        <translation>Als PDF exportieren</translation>
    </message>
    <message>
        <source>PDF files (*.pdf)</source>
        <translation>PDF-Dateien (*.pdf)</translation>
    </message>
</context>
<context>
    <name>TPropertyEditLink</name>
    <message>
        <source>Edit %1</source>
        <translation>%1 bearbeiten</translation>
    </message>
</context>
<context>
    <name>TResultsDock</name>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>Results</source>
        <translation>Ergebnisse</translation>
    </message>
    <message>
        <source>&amp;Results Panel</source>
        <translation>&amp;Ergebnisbereich</translation>
    </message>
    <message>
        <source>Results &amp;Picture</source>
        <translation>Ergebnis&amp;bild</translation>
    </message>
</context>
<context>
    <name>TResultsPainter</name>
    <message>
        <source>Done: %1    Not done: %2</source>
        <translation>Erledigt: %1    Nicht erledigt: %2</translation>
    </message>
    <message>
        <source>Mean: %1    Median: %2    (%3 with a result)</source>
        <translation>Mittelwert: %1    Median: %2    (%3 mit Ergebnis)</translation>
    </message>
    <message>
        <source>No results yet</source>
        <translation>Noch keine Ergebnisse</translation>
    </message>
    <message>
        <source>Time: %1 in all, %2 per unit</source>
        <translation>Zeit: %1 insgesamt, %2 je Einheit</translation>
    </message>
    <message>
        <source>Time: %1 in all, %2 per learner</source>
        <translation>Zeit: %1 insgesamt, %2 je Lerner</translation>
    </message>
    <message>
        <source>No node selected</source>
        <translation>Kein Knoten ausgewählt</translation>
    </message>
    <message>
        <source>Content results</source>
        <translation>Inhaltsergebnisse</translation>
    </message>
    <message>
        <source>Pronunciation results</source>
        <translation>Ausspracheergebnisse</translation>
    </message>
    <message>
        <source>%1 over %2 unit(s)</source>
        <translation>%1 über %2 Einheit(en)</translation>
    </message>
    <message>
        <source>%1 of %2 learner(s)</source>
        <translation>%1 von %2 Lerner(n)</translation>
    </message>
    <message>
        <source>This plan has no units</source>
        <translation>Dieser Plan hat keine Einheiten</translation>
    </message>
    <message>
        <source>No learner has this node</source>
        <translation>Kein Lerner hat diesen Knoten</translation>
    </message>
    <message>
        <source>Before:</source>
        <translation>Vorher:</translation>
    </message>
    <message>
        <source>After:</source>
        <translation>Nachher:</translation>
    </message>
    <message>
        <source>Before: %1</source>
        <translation>Vorher: %1</translation>
    </message>
    <message>
        <source>After: %1</source>
        <translation>Nachher: %1</translation>
    </message>
</context>
<context>
    <name>TResultsPanel</name>
    <message>
        <source>Export as &amp;PNG...</source>
        <translation>Als &amp;PNG exportieren...</translation>
    </message>
    <message>
        <source>Export as &amp;SVG...</source>
        <translation>Als &amp;SVG exportieren...</translation>
    </message>
    <message>
        <source>P&amp;ronunciation Results</source>
        <translation>Aussp&amp;racheergebnisse</translation>
    </message>
    <message>
        <source>Export Results as SVG</source>
        <translation>Ergebnisse als SVG exportieren</translation>
    </message>
    <message>
        <source>Export Results as PNG</source>
        <translation>Ergebnisse als PNG exportieren</translation>
    </message>
    <message>
        <source>SVG pictures (*.svg)</source>
        <translation>SVG-Bilder (*.svg)</translation>
    </message>
    <message>
        <source>PNG pictures (*.png)</source>
        <translation>PNG-Bilder (*.png)</translation>
    </message>
</context>
<context>
    <name>TResultsExport</name>
    <message>
        <source>Export Resul&amp;ts...</source>
        <translation>E&amp;rgebnisse exportieren...</translation>
    </message>
    <message>
        <source>Exported results to %1</source>
        <translation>Ergebnisse nach %1 exportiert</translation>
    </message>
    <message>
        <source>; not in the learner map, left out: %1</source>
        <translation>; nicht in der Lernendenliste, ausgelassen: %1</translation>
    </message>
</context>
<context>
    <name>TResultsExportDialog</name>
    <message>
        <source>Export Results</source>
        <translation>Ergebnisse exportieren</translation>
    </message>
    <message>
        <source>Table for data tools (CSV)</source>
        <translation>Tabelle für Datenwerkzeuge (CSV)</translation>
    </message>
    <message>
        <source>Moodle gradebook (CSV)</source>
        <translation>Moodle-Bewertungen (CSV)</translation>
    </message>
    <message>
        <source>Canvas gradebook (CSV)</source>
        <translation>Canvas-Bewertungen (CSV)</translation>
    </message>
    <message>
        <source>xAPI statements (JSON Lines)</source>
        <translation>xAPI-Aussagen (JSON Lines)</translation>
    </message>
    <message>
        <source>1: the course&apos;s units; 2: the nodes below them; and so on</source>
        <translation>1: die Lektionen des Kurses; 2: die Knoten darunter; und so weiter</translation>
    </message>
    <message>
        <source>Content and pronunciation</source>
        <translation>Inhalt und Aussprache</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>Inhalt</translation>
    </message>
    <message>
        <source>Pronunciation</source>
        <translation>Aussprache</translation>
    </message>
    <message>
        <source>none: the user names stand in</source>
        <translation>keine: die Benutzernamen stehen dafür</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
    <message>
        <source>B&amp;rowse...</source>
        <translation>Du&amp;rchsuchen...</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exportieren</translation>
    </message>
    <message>
        <source>&amp;Form:</source>
        <translation>&amp;Form:</translation>
    </message>
    <message>
        <source>&amp;Items at depth:</source>
        <translation>Einträge in &amp;Tiefe:</translation>
    </message>
    <message>
        <source>&amp;Measure:</source>
        <translation>&amp;Maß:</translation>
    </message>
    <message>
        <source>&amp;Learner map:</source>
        <translation>&amp;Lernendenliste:</translation>
    </message>
    <message>
        <source>&amp;Save to:</source>
        <translation>&amp;Speichern unter:</translation>
    </message>
    <message>
        <source>Learner Map</source>
        <translation>Lernendenliste</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV-Dateien (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Without a learner map the user names stand in for the school&apos;s identifiers.</source>
        <translation>Ohne Lernendenliste stehen die Benutzernamen für die Kennungen der Schule.</translation>
    </message>
</context>
<context>
    <name>TReviewUpdateDialog</name>
    <message>
        <source>%1 of %2 plans of the course change with the update to %3.</source>
        <translation>%1 von %2 Plänen des Kurses ändern sich mit der Aktualisierung auf %3.</translation>
    </message>
    <message>
        <source>Removed without results</source>
        <translation>Ohne Ergebnisse entfernt</translation>
    </message>
    <message>
        <source>not added, the tutor deleted its parent: %1</source>
        <translation>nicht hinzugefügt, der Tutor hat den übergeordneten Knoten gelöscht: %1</translation>
    </message>
    <message>
        <source>left where the tutor moved it: %1</source>
        <translation>dort gelassen, wohin der Tutor ihn verschoben hat: %1</translation>
    </message>
    <message>
        <source>Totals: %1 → %2</source>
        <translation>Summen: %1 → %2</translation>
    </message>
    <message>
        <source>Review Course Update</source>
        <translation>Kursaktualisierung prüfen</translation>
    </message>
    <message>
        <source>No old version was given: each plan served as the old version.</source>
        <translation>Keine alte Version angegeben: jeder Plan diente als alte Version.</translation>
    </message>
    <message>
        <source>Old version: %1.</source>
        <translation>Alte Version: %1.</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Plan</translation>
    </message>
    <message>
        <source>Kept</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Moved</source>
        <translation>Verschoben</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Retired</source>
        <translation>Ausgemustert</translation>
    </message>
    <message>
        <source>Totals</source>
        <translation>Summen</translation>
    </message>
    <message>
        <source>&amp;Plans:</source>
        <translation>&amp;Pläne:</translation>
    </message>
    <message>
        <source>&amp;Changes of the chosen plan:</source>
        <translation>Än&amp;derungen des gewählten Plans:</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Aktualisieren</translation>
    </message>
    <message>
        <source>Left alone</source>
        <translation>Unverändert gelassen</translation>
    </message>
</context>
<context>
    <name>TUpdatePlansActions</name>
    <message>
        <source>&amp;Update Plans to Course...</source>
        <translation>Pläne auf Kurs &amp;aktualisieren...</translation>
    </message>
    <message>
        <source>Update plans to course...</source>
        <translation>Pläne auf Kurs aktualisieren...</translation>
    </message>
    <message>
        <source>The plans refer to units the course lacks: move them onto this version of the course</source>
        <translation>Die Pläne verweisen auf Einheiten, die dem Kurs fehlen: sie auf diese Version des Kurses übertragen</translation>
    </message>
    <message>
        <source>Update Plans to Course</source>
        <translation>Pläne auf Kurs aktualisieren</translation>
    </message>
    <message>
        <source>Updated 1 plan to %1</source>
        <translation>1 Plan auf %1 aktualisiert</translation>
    </message>
    <message>
        <source>Updated %1 plans to %2</source>
        <translation>%1 Pläne auf %2 aktualisiert</translation>
    </message>
</context>
<context>
    <name>TUpdatePlansDialog</name>
    <message>
        <source>Update Plans to Course</source>
        <translation>Pläne auf Kurs aktualisieren</translation>
    </message>
    <message>
        <source>&amp;New version of the course:</source>
        <translation>&amp;Neue Version des Kurses:</translation>
    </message>
    <message>
        <source>&amp;Old version (optional):</source>
        <translation>&amp;Alte Version (optional):</translation>
    </message>
    <message>
        <source>the version the plans were made from</source>
        <translation>die Version, aus der die Pläne entstanden</translation>
    </message>
    <message>
        <source>Without the old version each plan serves as the old version: every difference between a plan and the new version counts as the author&apos;s, so a tutor&apos;s own deletions and moves are undone.</source>
        <translation>Ohne die alte Version dient jeder Plan als alte Version: jeder Unterschied zwischen einem Plan und der neuen Version zählt als Änderung des Autors, sodass eigene Löschungen und Verschiebungen des Tutors rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>&amp;Review...</source>
        <translation>&amp;Prüfen...</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Choose a baggage file</source>
        <translation>Baggage-Datei wählen</translation>
    </message>
    <message>
        <source>Choose Course Version</source>
        <translation>Kursversion wählen</translation>
    </message>
    <message>
        <source>Baggage files (*.bag)</source>
        <translation>Baggage-Dateien (*.bag)</translation>
    </message>
</context>
<context>
    <name>TViewExport</name>
    <message>
        <source>Export &amp;CSV...</source>
        <translation>Als &amp;CSV exportieren...</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>Als CSV exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Exported %1 %2 to %3</source>
        <translation>%1 %2 nach %3 exportiert</translation>
    </message>
    <message>
        <source>row</source>
        <translation>Zeile</translation>
    </message>
    <message>
        <source>rows</source>
        <translation>Zeilen</translation>
    </message>
</context>
<context>
    <name>TWindowComparison</name>
    <message>
        <source>Gone since the older snapshot: %1</source>
        <translation>Entfallen seit dem älteren Stand: %1</translation>
    </message>
    <message>
        <source>new</source>
        <translation>neu</translation>
    </message>
    <message>
        <source>%1 gone</source>
        <translation>%1 entfallen</translation>
    </message>
</context>
</TS>
