#include "tabs/TabKit.h"

#include "dialogs/ListDialog.h"
#include "widgets/ContextMenuMouseListener.h"
#include "widgets/Gui.h"
#include "widgets/IconUtils.h"

#include "base/Core.h"
#include "hooks/UiHooks.h"
#include "lists/CryptoFailure.h"
#include "lists/Cryptography.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>

#include <cstdio>

namespace {

// Focus events of one field: select-all on a lasting focus gain, the commit on every focus
// loss except the one to a popup (the context menu).
class FocusFilter : public QObject {
public:
    FocusFilter(QLineEdit* field, std::function<void()> lost) : QObject(field), m_field(field), m_lost(std::move(lost))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_field) {
            if (event->type() == QEvent::FocusIn) {
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                    m_field->selectAll();
            } else if (event->type() == QEvent::FocusOut && m_lost) {
                // A message box over the window (this handler's own among them) is no leaving of
                // the field: the commit follows when the user really leaves it.
                const auto reason = static_cast<QFocusEvent*>(event)->reason();
                const bool toBox = reason == Qt::ActiveWindowFocusReason && QApplication::activeModalWidget();
                if (reason != Qt::PopupFocusReason && !toBox)
                    m_lost();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_field;
    std::function<void()> m_lost;
};

} // namespace

Logger* TabKit::log() { return Core::logger(); }

QString TabKit::boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QLineEdit* TabKit::field(const QString& name, const QString& text, int columns, int width, bool menu)
{
    auto* f = new QLineEdit(text);
    f->setObjectName(name);
    f->setAccessibleName(name);
    if (width > 0) {
        f->setFixedWidth(width);
    } else {
        // A column is as wide as an "m", as text fields with a column count measure it.
        const int m = f->fontMetrics().horizontalAdvance(QLatin1Char('m'));
        f->setFixedWidth(columns * m + 8);
    }
    if (menu)
        ContextMenuMouseListener::attach(f);
    f->setCursorPosition(0);
    return f;
}

void TabKit::onCommit(QLineEdit* field, std::function<void(bool)> commit)
{
    QObject::connect(field, &QLineEdit::returnPressed, field, [commit] { commit(true); });
    new FocusFilter(field, [commit] { commit(false); });
}

void TabKit::selectOnFocus(QLineEdit* field) { new FocusFilter(field, {}); }

QSpinBox* TabKit::spinner(const QString& name, int value, int min, int max, int step, std::function<void(int)> changed)
{
    auto* s = new QSpinBox;
    s->setObjectName(name);
    s->setAccessibleName(name);
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setValue(value);
    s->setKeyboardTracking(false);
    QObject::connect(s, &QSpinBox::valueChanged, s, std::move(changed));
    return s;
}

QCheckBox* TabKit::toggle(const QString& caption, const QString& name, BoolSetting& setting,
                          std::function<QString()> onLine, std::function<QString()> offLine)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    box->setChecked(setting.get());
    BoolSetting* s = &setting;
    QObject::connect(box, &QCheckBox::clicked, box, [s, onLine, offLine](bool selected) {
        s->set(selected);
        log()->info(selected ? onLine() : offLine());
        s->store(selected);
    });
    return box;
}

QComboBox* TabKit::choice(const QString& name, const QStringList& entries, int index, std::function<void(int)> chosen)
{
    auto* c = new QComboBox;
    c->setObjectName(name);
    c->setAccessibleName(name);
    c->addItems(entries);
    c->setCurrentIndex(index >= 0 && index < entries.size() ? index : -1);
    QObject::connect(c, &QComboBox::activated, c, std::move(chosen));
    return c;
}

QPushButton* TabKit::openButton(const QString& name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setIcon(IconUtils::getGeneralIcon(QStringLiteral("Edit"), 16));
    return b;
}

QPushButton* TabKit::button(const QString& name, const QString& caption, std::function<void()> pressed)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    QObject::connect(b, &QPushButton::clicked, b, std::move(pressed));
    return b;
}

QString TabKit::choose(const QStringList& names, const QString& none, const QString& label, const QString& title)
{
    if (names.isEmpty()) {
        log()->info(none);
        return {};
    }
    const QString chosen = ListDialog::showDialog(Gui::wnd, nullptr, label, title, names, names.first(), QString());
    // "Abbrechen" and the close box hand back the first name; they change nothing.
    if (!ListDialog::wasChosen() || chosen.isEmpty())
        return {};
    return chosen;
}

void TabKit::message(const QString& text) { UiHooks::showMessage(text); }

namespace {

// A value that would change what the mail server or the service reads: line breaks and NUL
// always, any blank or control character in an access key.
bool refused(const QString& value, bool anyBlank)
{
    for (QChar c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
        if (anyBlank && c.unicode() <= 0x20)
            return true;
    }
    return false;
}

void commitSecret(QLineEdit* field, const TabKit::SecretField& m, bool enter)
{
    QString value = field->text();
    if (m.trim) {
        value = TextKit::trim(value);
        field->setText(value);
    }
    if (refused(value, m.refuseBlanks)) {
        // Nothing is stored and the program goes on with the value it had.
        TabKit::log()->warning(QStringLiteral("Eingabe abgelehnt: ") + QString::fromLatin1(m.key)
                               + (m.refuseBlanks ? QStringLiteral(" enthält Leerzeichen oder Zeilenumbrüche.")
                                                 : QStringLiteral(" enthält Zeilenumbrüche.")));
        TabKit::message(m.refuseBlanks
                ? QStringLiteral("Der AccessKey darf keine Leerzeichen oder Zeilenumbrüche enthalten!")
                : QStringLiteral("Zeilenumbrüche sind hier nicht erlaubt!"));
        return;
    }
    m.value->set(value);
    try {
        const auto key = Core::key.get();
        if (!key)
            throw CryptoFailure(QStringLiteral("kein Schlüssel geladen"));
        const QString encrypted = Cryptography::encrypt(value, *key);
        if (auto* node = Core::prefs())
            node->put(QString::fromLatin1(m.key), encrypted);
    } catch (const std::exception& e) {
        const QString why = dynamic_cast<const CryptoFailure*>(&e) ? static_cast<const CryptoFailure&>(e).message()
                                                                   : QString::fromLocal8Bit(e.what());
        if (enter && m.tagEnter.isEmpty()) {
            std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        } else {
            TabKit::message(m.errorText);
            TabKit::log()->severe((enter ? m.tagEnter : m.tagLost) + why);
        }
    }
    if (enter)
        TabKit::log()->info(m.changeText);
    else
        Core::ereignis(m.changeText);
}

} // namespace

void TabKit::secretField(QLineEdit* field, const SecretField& member)
{
    // Masked, so its context menu never copies the clear text either.
    field->setEchoMode(QLineEdit::Password);
    onCommit(field, [field, member](bool enter) { commitSecret(field, member, enter); });
}
