#include "console/MessageConsole.h"

#include "base/Core.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Text queued for the view beyond this is dropped from the front: the view keeps only the
// newest lines anyway.
constexpr qint64 queueLimitChars = 128 * 1024;

std::mutex g_installedMutex;
MessageConsole* g_installed = nullptr;

QString separator()
{
    const QString sep = Core::lineSeparator.get();
    return sep.isEmpty() ? QStringLiteral("\n") : sep;
}

void writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // the original stream is gone: the view still gets the text
        }
        data += n;
        size -= n;
    }
}

} // namespace

// --- LimitLinesDocumentListener ---------------------------------------------------------------

LimitLinesDocumentListener::LimitLinesDocumentListener(int maximumLines, QTextDocument* document,
                                                       bool isRemoveFromStart)
    : QObject(document), m_document(document), m_isRemoveFromStart(isRemoveFromStart)
{
    setLimitLines(maximumLines);
    QObject::connect(document, &QTextDocument::contentsChange, this, [this](int, int, int added) {
        if (added > 0)
            insertUpdate();
    });
}

void LimitLinesDocumentListener::setLimitLines(int n)
{
    if (n < 1)
        throw std::invalid_argument("Maximum lines must be greater than 0");
    m_maximumLines = n;
}

void LimitLinesDocumentListener::insertUpdate()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scheduled = false;
        trim();
    }, Qt::QueuedConnection);
}

void LimitLinesDocumentListener::trim()
{
    if (!m_document)
        return;
    const int surplus = m_document->blockCount() - m_maximumLines;
    if (surplus <= 0)
        return;
    QTextCursor cursor(m_document);
    if (m_isRemoveFromStart) {
        // One removal up to the first line kept, its predecessor's line break included.
        cursor.setPosition(0);
        cursor.setPosition(m_document->findBlockByNumber(surplus).position(), QTextCursor::KeepAnchor);
    } else {
        const QTextBlock firstGone = m_document->findBlockByNumber(m_maximumLines);
        cursor.setPosition(firstGone.position() - 1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

// --- ConsoleOutputStream ----------------------------------------------------------------------

MessageConsole::ConsoleOutputStream::ConsoleOutputStream(MessageConsole* console, const QColor& colour)
    : m_console(console)
{
    if (colour.isValid())
        m_attributes.setForeground(colour);
    m_buffer.reserve(80);
}

void MessageConsole::ConsoleOutputStream::flush(const QString& text)
{
    if (text.isEmpty())
        return;
    QTextDocument* doc = m_console->document();
    if (!doc || doc->isEmpty())
        m_buffer.clear();
    // A message's closing separator waits for the next message of this stream, so the view
    // never ends in an empty line.
    const QString sep = separator();
    QString body = text;
    QString held;
    if (body.endsWith(sep)) {
        body.chop(sep.size());
        held = sep;
    }
    if (body.isEmpty()) {
        m_buffer += held;
        return;
    }
    m_buffer += body;
    writeBuffer();
    m_buffer = held;
}

void MessageConsole::ConsoleOutputStream::writeBuffer()
{
    QTextDocument* doc = m_console->document();
    // The first line of a stream must not run on from the other stream's last line.
    if (m_isFirstLine && doc && !doc->isEmpty())
        m_buffer.prepend(QLatin1Char('\n'));
    m_isFirstLine = false;
    m_console->insert(m_buffer, m_attributes);
    m_buffer.clear();
}

// --- MessageConsole ---------------------------------------------------------------------------

MessageConsole::MessageConsole(QTextEdit* textComponent)
    : m_textComponent(textComponent), m_document(textComponent->document())
{
    textComponent->setReadOnly(true);
    textComponent->setAcceptRichText(false);
    textComponent->setUndoRedoEnabled(false);
}

MessageConsole::~MessageConsole()
{
    {
        std::lock_guard lock(g_installedMutex);
        if (g_installed == this)
            g_installed = nullptr;
    }
    restore();
}

MessageConsole* MessageConsole::install(QTextEdit* textComponent)
{
    auto* console = new MessageConsole(textComponent);
    console->setParent(textComponent);
    std::lock_guard lock(g_installedMutex);
    g_installed = console;
    return console;
}

MessageConsole* MessageConsole::installed()
{
    std::lock_guard lock(g_installedMutex);
    return g_installed;
}

void MessageConsole::release()
{
    if (MessageConsole* c = installed())
        c->restore();
}

void MessageConsole::redirectOut() { redirect(STDOUT_FILENO, QColor()); }
void MessageConsole::redirectErr(const QColor& colour) { redirect(STDERR_FILENO, colour); }

void MessageConsole::setMessageLines(int n)
{
    delete m_limitLinesListener.data();
    m_limitLinesListener = new LimitLinesDocumentListener(n, m_document); // throws for n < 1
}

void MessageConsole::redirect(int fd, const QColor& colour)
{
    std::unique_ptr<Pipe>& slot = m_pipes[fd == STDOUT_FILENO ? 0 : 1];
    if (slot)
        return; // already redirected
    auto p = std::make_unique<Pipe>();
    p->target = fd;
    p->stream = std::make_unique<ConsoleOutputStream>(this, colour);
#ifdef Q_OS_WIN
    p->decoder = std::make_unique<QStringDecoder>(QStringDecoder::System);
#else
    p->decoder = std::make_unique<QStringDecoder>(QStringDecoder::Utf8); // the system's own, without shared state
#endif
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    if (::pipe2(p->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    p->saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (p->saved < 0 || ::dup2(ends[1], fd) < 0) {
        for (int e : {ends[0], ends[1], p->wake[0], p->wake[1], p->saved})
            if (e >= 0)
                ::close(e);
        return;
    }
    ::close(ends[1]); // the stream's descriptor is the only write end now
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    p->readEnd = ends[0];
    Pipe* raw = p.get();
    p->pump = std::thread([this, raw] { pump(raw); });
    slot = std::move(p);
}

void MessageConsole::restore()
{
    for (auto& p : m_pipes) {
        if (!p || !p->pump.joinable())
            continue;
        std::fflush(p->target == STDOUT_FILENO ? stdout : stderr);
        ::dup2(p->saved, p->target);
    }
    // Each pump passes on what its pipe still holds, then ends; a child process that inherited
    // a write end cannot keep it waiting.
    m_stopping = true;
    for (auto& p : m_pipes) {
        if (!p || !p->pump.joinable())
            continue;
        (void)!::write(p->wake[1], "s", 1);
        p->pump.join();
        for (int* fd : {&p->saved, &p->readEnd, &p->wake[0], &p->wake[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
}

void MessageConsole::pump(Pipe* p)
{
    try {
        for (;;) {
            const bool stopping = m_stopping.load();
            pollfd fds[2] = {{p->wake[0], POLLIN, 0}, {p->readEnd, POLLIN, 0}};
            if (!stopping && ::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                char sink[64];
                while (::read(p->wake[0], sink, sizeof sink) > 0) {
                }
            }
            if ((stopping || fds[1].revents) && !passOn(p))
                break; // end of the stream
            if (stopping || m_stopping.load()) {
                passOn(p);
                break;
            }
        }
    } catch (...) {
        // The pump must never take the process down.
    }
}

// Reads what the pipe holds now, writes it to the original stream and queues it for the view.
// False at the end of the stream.
bool MessageConsole::passOn(Pipe* p)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(p->readEnd, buf, sizeof buf);
        if (n > 0) {
            writeAll(p->saved, buf, n);
            enqueue(p->stream.get(), (*p->decoder)(QByteArrayView(buf, n)));
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return true; // EAGAIN: nothing more for now
    }
}

void MessageConsole::enqueue(ConsoleOutputStream* stream, QString text)
{
    if (text.isEmpty())
        return;
    {
        std::lock_guard lock(m_queueMutex);
        m_queuedChars += text.size();
        m_queue.push_back({stream, std::move(text)});
        while (m_queuedChars > queueLimitChars && m_queue.size() > 1) {
            m_queuedChars -= m_queue.front().text.size();
            m_dropped += m_queue.front().text.size();
            m_queue.pop_front();
        }
    }
    // The wake-up carries nothing: the text crosses under m_queueMutex, which the thread
    // sanitizer sees (it does not see the lock of Qt's event queue).
    if (!m_drainScheduled.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
}

void MessageConsole::customEvent(QEvent*) { drain(); }

void MessageConsole::drain()
{
    m_drainScheduled = false;
    std::deque<Piece> pieces;
    {
        std::lock_guard lock(m_queueMutex);
        pieces.swap(m_queue);
        m_queuedChars = 0;
    }
    for (Piece& piece : pieces)
        piece.stream->flush(piece.text);
}

void MessageConsole::insert(const QString& text, const QTextCharFormat& format)
{
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    if (m_textComponent) {
        m_textComponent->moveCursor(QTextCursor::End);
        m_textComponent->ensureCursorVisible();
    }
}
