#pragma once
// Help beside the settings rows: help boxes, help pages from "doku/" and web help.
#include <QString>

class QPushButton;

namespace Help {

// The help button of a row, given the tab's title and the row's heading exactly as the window
// shows them (blanks included); null for a row without help.
QPushButton* button(const QString& tab, const QString& row);

// The help page "doku/<page>.html" below the working directory as one text.
QString returnHTML(const QString& page);

// Opens the URL in the desktop's browser.
void openWebpage(const QString& url);

} // namespace Help
