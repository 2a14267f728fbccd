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
        <translation>&amp;Vergleichen mit...</translation>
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
        <source>Re&amp;name</source>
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
        <source>Find &amp;Next</source>
        <translation>Nächs&amp;ten suchen</translation>
    </message>
    <message>
        <source>Find &amp;Previous</source>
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
        <source>&amp;Properties</source>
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
        <source>&amp;Close</source>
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
        <translation>An Seiten&amp;breite anpassen</translation>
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
