/*
 * Puts the program's modal questions to the user through Qt's message box and colour dialog.
 * Callers go through one pointer, which starts at the static Qt object and goes back to it when
 * null is set, so there is always a dialog to call.
 */
#include "app/Dialogs.h"

#include <QColorDialog>
#include <QMessageBox>

namespace demo {

namespace {

// Qt's own modal dialogs, for people.
class CQtDialogs final : public IDialogs {
public:
    MsgAnswer MessageBox(QWidget *pParent, const std::string &szText, MsgButtons buttons, MsgIcon icon) override
    {
        QMessageBox box(icon == MsgIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                        QStringLiteral("Vorla Demo App"), QString::fromStdString(szText),
                        buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                        pParent);
        switch (box.exec()) {
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        case QMessageBox::Ok: return MsgAnswer::Ok;
        // Any other result counts as No to a question and as Ok to a notice.
        default: return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
        }
    }

    std::optional<int32_t> ChooseColor(QWidget *pParent, int32_t lInitial) override
    {
        // Red is the lowest byte: 33023 (0x0080FF) opens with red 255, green 128, blue 0, and
        // choosing it unchanged packs back to 33023.
        QColor initial(lInitial & 0xFF, (lInitial >> 8) & 0xFF, (lInitial >> 16) & 0xFF);
        QColor chosen = QColorDialog::getColor(initial, pParent);
        if (!chosen.isValid())
            return std::nullopt;
        return chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
    }
};

CQtDialogs g_qtDialogs;
IDialogs *g_pDialogs = &g_qtDialogs;

} // namespace

IDialogs &Dialogs() { return *g_pDialogs; }

void SetDialogs(IDialogs *pDialogs) { g_pDialogs = pDialogs ? pDialogs : &g_qtDialogs; }

} // namespace demo
