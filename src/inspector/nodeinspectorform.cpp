// SPDX-License-Identifier: MIT
#include "inspector/nodeinspectorform.h"

#include "inspector/propertyinspector.h"
#include "inspector/propertyinspectormodel.h"
#include "plan/nodeproxy3.h"
#include "prefs/colorscheme.h"
#include "propertyeditors/nodedeclarations.h"
#include "props/propertytrustee.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The entry is looked up again at each call and not cached here. fromRgba keeps the alpha channel,
// which the plain QColor constructor for a QRgb would ignore.
QColor schemeColor(int entry)
{
    return QColor::fromRgba(SchemeRgb(SchemeColor(entry)));
}

// The grid's header drawn in the colours of the active scheme: the cell in colour 54, a
// rounded frame in colour 55 filled with 89 (54 while pressed), the caption inside.
class TNodeInspectorHeader : public QHeaderView
{
public:
    explicit TNodeInspectorHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // Returning before save() keeps the save and restore calls balanced.
        if (!rect.isValid())
            return;
        painter->save();
        painter->fillRect(rect, schemeColor(54));
        const QRect frame = rect.adjusted(2, 2, -2, -2);
        // The pressed state is read from the live mouse position at paint time, not from an event.
        // The test for clickable sections comes first, so a header with fixed sections never looks
        // pressed.
        const bool pressed = sectionsClickable() &&
                             (QGuiApplication::mouseButtons() & Qt::LeftButton) &&
                             logicalIndexAt(mapFromGlobal(QCursor::pos())) == logicalIndex;
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(schemeColor(55));
        painter->setBrush(pressed ? schemeColor(54) : schemeColor(89));
        // The half-pixel inset puts the one-pixel pen on pixel centres; with antialiasing on, the
        // frame would otherwise blur over two pixels.
        painter->drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        // The frame is 4 pixels narrower than the section, so a section of 18 pixels or less (18 -
        // 4 = 14) shows no caption. This can happen, as the form allows sections down to 10
        // pixels.
        if (frame.width() > 14) {
            const QRect textRect = frame.adjusted(2, 2, -2, -2);
            const QString text =
                model()
                    ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                    : QString();
            painter->setPen(palette().color(QPalette::ButtonText));
            painter->drawText(
                textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }
        painter->restore();
    }
};

} // namespace

// Builds the window around an empty trustee. The grid gets that trustee only through ShowTrustee,
// which InspectNode calls at its end.
TNodeInspectorForm::TNodeInspectorForm(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint),
      m_trustee(std::make_unique<TPropertyTrustee>()), m_inspector(new TPropertyInspector(this)),
      m_statusBar(new QStatusBar(this))
{
    setWindowTitle(QStringLiteral("Property Inspector"));
    setObjectName(QStringLiteral("NodeInspectorForm"));
    QFont font(QStringLiteral("Arial"));
    // Only the family changes, the inherited size stays. The call is qualified because the local
    // variable hides the method font(); the palette calls below are qualified for the same reason.
    font.setPointSizeF(QWidget::font().pointSizeF());
    setFont(font);
    resize(277, 334);

    m_inspector->setObjectName(QStringLiteral("PropertyInspector"));
    m_inspector->setAccessibleName(QStringLiteral("Properties"));
    auto *header = new TNodeInspectorHeader(m_inspector);
    m_inspector->setHeader(header);
    QFont headerFont(QStringLiteral("Tahoma"));
    headerFont.setPointSize(8);
    header->setFont(headerFont);
    header->setFixedHeight(21);
    // This also switches off the pressed look in paintSection.
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(10);
    header->setStretchLastSection(true);
    m_inspector->InspectorModel()->SetHeaderTexts(QStringLiteral("Properties"),
                                                  QStringLiteral("Values"));
    // 144 + 133 = 277, the initial window width. When the window grows, the stretched last section
    // takes the extra space.
    m_inspector->SetColumnWidths(144, 133);

    QPalette palette = m_inspector->palette();
    const QColor background(0xF9, 0xF3, 0xE7);
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    // The focused selection in the button-face colour, its text readable on it.
    palette.setColor(QPalette::Highlight, QWidget::palette().color(QPalette::Button));
    palette.setColor(QPalette::HighlightedText, QWidget::palette().color(QPalette::ButtonText));
    palette.setColor(QPalette::Mid, QWidget::palette().color(QPalette::Dark));
    m_inspector->setPalette(palette);
    // Scrolling by pixels makes the single step below a pixel count: one step moves 18 pixels, not
    // 18 rows.
    m_inspector->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_inspector->verticalScrollBar()->setSingleStep(18);
    m_inspector->SetTextMargin(1);
    // Fills the value cell of the current row white. Both indexes are moved to column 0 before
    // comparing, so the row matches whichever of its columns is current. Without a current index
    // nothing matches.
    m_inspector->AfterCellPaint = [this](QPainter &painter, const QRect &rect,
                                         const QModelIndex &index) {
        if (index.column() == 1 &&
            index.siblingAtColumn(0) == m_inspector->currentIndex().siblingAtColumn(0))
            painter.fillRect(rect, Qt::white);
    };

    m_statusBar->setObjectName(QStringLiteral("PropertyStatusBar"));
    m_statusBar->setSizeGripEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_inspector, 1);
    layout->addWidget(m_statusBar);

    // The description is fetched from the grid at each signal, so it belongs to the property then
    // being edited.
    connect(m_inspector, &TPropertyInspector::OnEditNode, this,
            [this] { m_statusBar->showMessage(m_inspector->PropertyDescription()); });
    connect(m_inspector, &TPropertyInspector::OnPropertyChanged, this,
            &TNodeInspectorForm::PropertyChanged);
}

// Members are destroyed before the QWidget base deletes its child widgets. The grid therefore
// outlives m_trustee and would be left with a dangling pointer if it still had it.
TNodeInspectorForm::~TNodeInspectorForm()
{
    // The grid lets go of the trustee before the trustee goes.
    m_inspector->SetTrustees({});
}

void TNodeInspectorForm::ShowTrustee()
{
    // The grid gets a plain pointer; the form stays the owner.
    m_inspector->SetTrustees({m_trustee.get()});
}

void TNodeInspectorForm::ClearInspector()
{
    m_inspector->SetTrustees({});
}

void TNodeInspectorForm::showError(const QString &message)
{
    // The display name is preferred; the application name steps in when it is empty.
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty())
        title = QCoreApplication::applicationName();
    MessageService::show(title, message, MsgIcon::Error, mbOK);
}

// Forgets the old node and detaches the grid before the trustee changes. While m_inspectedNode is
// null, PropertyChanged ignores what the grid reports, so nothing can be written into the previous
// node during the switch.
void TNodeInspectorForm::InspectNode(TNodeProxy3 *node)
{
    m_inspectedNode = nullptr;
    ClearInspector();
    m_statusBar->clearMessage();
    try {
        // Clearing first means that a null node ends with an empty trustee, not with the rows of
        // the node before.
        m_trustee->SetDeclarations({});
        if (node) {
            m_trustee->SetDeclarations(NodeTypeDeclarations(node->VexaNodeType()));
            // Filled before the grid shows the trustee, so that the grid is built once.
            if (IsInspectableNodeType(node->VexaNodeType())) {
                FillInspector(*node);
                // Set only after the fill has succeeded: if FillInspector throws, no node counts
                // as inspected and later edits are not written.
                m_inspectedNode = node;
            }
        }
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        // EAbort ends the operation silently in the clause above; other exceptions are shown to
        // the user.
        showError(e.message());
    }
    // Reached after a caught exception as well, so the grid is attached again in either case.
    ShowTrustee();
}

void TNodeInspectorForm::FillInspector(TNodeProxy3 &node)
{
    FillTrusteeFromNode(*m_trustee, node);
}

void TNodeInspectorForm::RefreshInspector()
{
    // The pointer is passed by value, so it survives InspectNode setting the member to null.
    // Without an inspected node this just empties the grid.
    InspectNode(m_inspectedNode);
}

void TNodeInspectorForm::PropertyChanged(const QString &name)
{
    if (!m_inspectedNode)
        return;
    const TPropertyInfo *info = m_trustee->FindProperty(name);
    if (!info)
        return;
    try {
        const TNodePropertyScope scope =
            m_scopeProvider ? m_scopeProvider(*m_inspectedNode) : TNodePropertyScope();
        if (scope.ReadOnly) {
            // The grid shows the node's values again once the editor that stored has closed.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    RefreshInspector();
                    m_statusBar->showMessage(tr("Read Only: the change is not stored."));
                },
                Qt::QueuedConnection);
            return;
        }
        const TNodePropertyChanges changes = TNodePropertyApplier::Apply(
            *m_inspectedNode, info->Name, TNodePropertyApplier::ProxyValue(*info), scope,
            m_trustee.get());
        if (!changes.isEmpty())
            Q_EMIT PropertyStored(changes.first().Name, changes.first().OldValue,
                                  changes.first().NewValue);
        Q_EMIT PropertyChangesApplied(changes);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        showError(e.message());
    }
}
