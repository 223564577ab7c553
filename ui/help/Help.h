#pragma once
// Help beside the settings rows: help boxes, help pages from "doku/" and web help.
#include <QList>
#include <QString>

#include <Qt>

class QLabel;
class QPushButton;

namespace Help {

enum class Kind {
    Box,  // a message box with a fixed text
    Page, // a message box with a page from "doku/"
    Web,  // a page of the online help in the desktop's browser
};

// One help button: where it stands and what a click shows.
struct Entry {
    QString tab;   // the tab's title, blanks included
    QString row;   // the row's heading
    Kind kind;
    QString title; // box title (Box, Page)
    QString text;  // Box: the text; Page: the page name; Web: the path on the help host
    // Box only: a second part joined to the text at each press with the platform's line separator.
    QString secondPart;
    // Web only: the button stands beside the row's control, not in the help column.
    bool besideControl = false;
};

// Every help button of the four settings tabs.
const QList<Entry>& entries();

// The help button of a row, given the tab's title and the row's heading exactly as the window
// shows them (blanks included); null for a row without help.
QPushButton* button(const QString& tab, const QString& row);

// The web-help button that stands beside a row's control (" Schnittstelle ", "Serieller Port:",
// beside "Ports scannen"); null for every other row.
QPushButton* webButton(const QString& tab, const QString& row);

// The help page "doku/<page>.html" below the working directory as one text: its lines joined
// without separators, read in the platform's character set. A page that cannot be read logs a
// warning and gives what was read (usually nothing).
QString returnHTML(const QString& page);

// Opens the URL in the desktop's browser. A failure (no desktop, malformed URL, no browser)
// prints a stack-trace-like line on standard error and shows nothing.
void openWebpage(const QString& url);

// "https://" + the help host + path; empty when the help host is not a host name.
QString webUrl(const QString& path);

// Rich text only for a text that begins with "<html>"; everything else is plain text.
Qt::TextFormat textFormat(const QString& text);

// The information box of the help buttons: no parent (centred on the screen), one OK button,
// modal. Links in the text open nothing.
void showBox(const QString& text, const QString& title);

// A label showing a help page (the " Informationen " tab): read once, rich text by the rule
// above, word-wrapped, links inert.
QLabel* pageLabel(const QString& page);

} // namespace Help
