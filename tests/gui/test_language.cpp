// SPDX-License-Identifier: MIT
// The window in German: the translations load for a German user, the window's own texts (menus,
// labels, tool tips) are German, Qt's dialogs are German, and the messages and captions that are
// the program's own data keep their wording.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/externaldrop.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/translations.h"
#include "plan/plantree.h"
#include "util/messageservice.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <memory>

using namespace apptest;

namespace {
// The texts of every menu of the menu bar in order, depth first: each menu's title, then its
// items, with the submenus in place. The column menu's items are the course's own captions (its
// text pool) and are left out.
QStringList MenuTexts(const QMenu &menu)
{
    QStringList texts{menu.title()};
    if (menu.objectName() == QLatin1String("HeaderPopupMenu"))
        return texts;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (action->menu())
            texts << MenuTexts(*action->menu());
        else
            texts << action->text();
    }
    return texts;
}

QStringList MenuBarTexts(TKorvataDesignerForm &form)
{
    QStringList texts;
    for (QAction *action : form.menuBar()->actions())
        if (action->menu())
            texts << MenuTexts(*action->menu());
    return texts;
}

QStringList MenuTitles(TKorvataDesignerForm &form)
{
    QStringList titles;
    for (QAction *action : form.menuBar()->actions())
        titles << action->text();
    return titles;
}

// A window on a plan archive of two learners, each with one folder of exercises.
std::unique_ptr<TKorvataDesignerForm> OpenWindow(const QString &zip)
{
    auto form = std::make_unique<TKorvataDesignerForm>();
    form->SetCommandLineArguments({});
    form->OpenCommandFiles({zip});
    return form;
}

// Runs with the user's language German, as the program starts under LANG=de_DE.UTF-8: the
// default locale is German and the translations are installed as at start.
class GermanWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
                       {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {40})}});
        // The English window, before any translation is installed: what the German one replaces.
        english = MenuBarTexts(*OpenWindow(zip));
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        translations = std::make_unique<TTranslations>(QLocale());
    }
    void TearDown() override
    {
        translations.reset();
        QLocale::setDefault(QLocale::c());
    }

    QTemporaryDir dir;
    QString zip;
    QStringList english;
    std::unique_ptr<TTranslations> translations;
};
} // namespace

TEST_F(GermanWindow, MenusLabelsAndQtsDialogsAreGerman)
{
    EXPECT_EQ(translations->Installed(),
              (QStringList{QStringLiteral("qtbase"), QStringLiteral("korvata-designer")}));
    std::unique_ptr<TKorvataDesignerForm> form = OpenWindow(zip);
    EXPECT_EQ(MenuTitles(*form),
              (QStringList{"&Datei", "&Bearbeiten", "&Ansicht", "E&xtras", "&Hilfe"}));

    // Every menu text is another than the English one, but for the items whose captions are the
    // program's own data; the menus keep their order (the items placed before Close and after
    // the PDF export are still in place).
    const QStringList german = MenuBarTexts(*form);
    ASSERT_EQ(german.size(), english.size()) << german.join(QLatin1Char('|')).toStdString();
    const QSet<QString> kept{QStringLiteral("Group By Courses"), QStringLiteral("Group By Users"),
                             QStringLiteral("Show IDs"), QStringLiteral("Reset"),
                             QStringLiteral("&Player")};
    for (qsizetype i = 0; i < german.size(); ++i) {
        SCOPED_TRACE(english[i].toStdString());
        if (kept.contains(english[i]))
            EXPECT_EQ(german[i], english[i]);
        else
            EXPECT_NE(german[i], english[i]);
    }
    const QMenu *file = form->menuBar()->actions().constFirst()->menu();
    QStringList fileItems;
    for (QAction *action : file->actions())
        if (!action->isSeparator())
            fileItems << action->text();
    EXPECT_EQ(fileItems,
              (QStringList{"&Öffnen...", "&Zuletzt geöffnet", "&Speichern", "Speichern &unter...",
                           "Pläne auf Kurs &aktualisieren...", "&Drucken...", "Druck&vorschau",
                           "Als &PDF exportieren...", "Als &CSV exportieren...",
                           "E&rgebnisse exportieren...", "An Seitenbreite anpasse&n",
                           "Ver&gleichen mit...", "Schl&ießen", "&Beenden"}));
    // Each item keeps its own access key in German too.
    QSet<QChar> keys;
    for (const QString &item : fileItems) {
        const QChar key = item.at(item.indexOf(QLatin1Char('&')) + 1).toLower();
        EXPECT_FALSE(keys.contains(key)) << item.toStdString();
        keys.insert(key);
    }

    // The find bar's labels, place holders and tool tips.
    EXPECT_EQ(FormChild<QLineEdit>(*form, "FindEdit")->placeholderText(),
              QStringLiteral("Beschriftung, Name oder ID"));
    EXPECT_EQ(FormChild<QToolButton>(*form, "FindNext")->toolTip(),
              QStringLiteral("Nächsten suchen (F3)"));
    EXPECT_EQ(FormChild<QToolButton>(*form, "FilterClear")->text(),
              QStringLiteral("Filter löschen"));

    // The tree's dates are written as the user's locale writes them.
    const TPlanNode *exercise = form->Document().Plans()[0].top->Child(0)->Child(0);
    const QModelIndex date = ModelOf(*form).IndexOf(exercise).siblingAtColumn(7);
    EXPECT_TRUE(date.data().toString().startsWith(
        QLocale().toString(QDate(2008, 12, 24), QLocale::LongFormat)))
        << date.data().toString().toStdString();
    EXPECT_TRUE(date.data().toString().contains(QStringLiteral("Dezember")));

    // Qt's own buttons, as its dialogs show them.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("Öffnen"));
}

TEST_F(GermanWindow, TheProgramsMessagesAndCaptionsKeepTheirWording)
{
    std::unique_ptr<TKorvataDesignerForm> form = OpenWindow(zip);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Korvata Designer"));
    QStringList captions;
    for (const char *name :
         {"SaveButton", "GroupButton", "PrintButton", "ClearButton", "InfoButton", "OptionButton",
          "PropertyButton", "BaggageButton", "PlayerButton"})
        captions << FormChild<QToolButton>(*form, name)->text();
    EXPECT_EQ(captions, (QStringList{"Save", "Grouping", "Print", "Clear", "Info", "Options",
                                     "Properties", "Baggage", "Player"}));

    // The status panel of the archive's state.
    QLabel *state = FormChild<QLabel>(*form, "StatusPanel2");
    form->SetModified(true);
    EXPECT_EQ(state->text(), QStringLiteral("Modified"));
    form->SetModified(false);
    form->SetReadOnly(true);
    EXPECT_EQ(state->text(), QStringLiteral("Read Only"));
    form->SetReadOnly(false);

    // A course document dropped on a folder cannot be placed there.
    const QString course = dir.filePath(QStringLiteral("c.xml"));
    WriteFile(course, LearnerPlan("carl", "", "", "Colours", {50}));
    {
        MessageRecorder messages(mbOK);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(course)});
        TPlanNode *folder = form->Document().Plans()[0].top->Child(0);
        form->findChild<TExternalDrop *>()->Drop(ModelOf(*form).IndexOf(folder), 2, &data);
        QCoreApplication::sendPostedEvents(form.get());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Error on moving!")});
    }

    // Closing with changes asks in the program's words, under a German caption.
    form->Document().MarkPlanChanged(form->Document().Plans()[0].top);
    form->SetModified(true);
    form->show();
    MessageRecorder messages(mbCancel);
    EXPECT_FALSE(form->close());
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Save changes?")});
    EXPECT_EQ(messages.messages[0].caption, QStringLiteral("Bestätigen"));
}

TEST(Translations, AnotherLanguageLeavesTheWindowEnglish)
{
    const TTranslations translations(QLocale(QStringLiteral("fr_FR")));
    EXPECT_FALSE(translations.Installed().contains(QStringLiteral("korvata-designer")));
    const TTranslations none(QLocale::c());
    EXPECT_TRUE(none.Installed().isEmpty());
    TKorvataDesignerForm form;
    EXPECT_EQ(MenuTitles(form).constFirst(), QStringLiteral("&File"));
}

// Every shipped translation is complete, and each text keeps the placeholders (%1, %2...) and the
// line breaks of its source: a lost "%1" would drop a file name from the message.
TEST(Translations, EveryShippedTextIsTranslatedWithItsPlaceholders)
{
    const QDir folder(QStringLiteral(KORVATA_TRANSLATIONS_DIR));
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("korvata-designer_de.ts")));
    const QRegularExpression placeholder(QStringLiteral("%L?\\d"));
    auto shape = [&](const QString &text) {
        QStringList marks;
        for (const QRegularExpressionMatch &m : placeholder.globalMatch(text))
            marks << m.captured().remove(QLatin1Char('L'));
        marks.sort();
        return marks.join(QLatin1Char(' ')) + QString::number(text.count(QLatin1Char('\n')));
    };
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                SCOPED_TRACE(source.toStdString());
                EXPECT_NE(xml.attributes().value(QLatin1String("type")),
                          QLatin1String("unfinished"));
                const QString text = xml.readElementText();
                EXPECT_FALSE(text.isEmpty());
                EXPECT_EQ(shape(text), shape(source)) << text.toStdString();
                // An accelerator in the source has one in the translation.
                EXPECT_EQ(source.contains(QLatin1Char('&')), text.contains(QLatin1Char('&')));
                ++messages;
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GT(messages, 100);
    }
}
