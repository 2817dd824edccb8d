// The one seam for everything modal: message boxes and the colour dialog.
// People get Qt's dialogs; tests and scripts answer through a scripted
// implementation, so nothing ever blocks on a modal window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class QWidget;

namespace demo {

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Warning };
enum class MsgAnswer { Ok, Yes, No, Cancel };

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // Shows text with the buttons and returns the button pressed.
    virtual MsgAnswer MessageBox(QWidget *pParent, const std::string &szText, MsgButtons buttons,
                                 MsgIcon icon = MsgIcon::None) = 0;
    // Offers a colour (red + 256 * green + 65536 * blue); no value when cancelled.
    virtual std::optional<int32_t> ChooseColor(QWidget *pParent, int32_t lInitial) = 0;
};

// The dialogs in use; the program installs the Qt ones at start-up.
IDialogs &Dialogs();
void SetDialogs(IDialogs *pDialogs);

} // namespace demo
