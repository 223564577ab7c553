#include "console/MessageConsole.h"

#include "base/Core.h"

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
    auto p = std::make_unique<Pipe>();
    p->target = fd;
    p->stream = std::make_unique<ConsoleOutputStream>(this, colour);
    p->decoder = std::make_unique<QStringDecoder>(QStringDecoder::System);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    p->saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (p->saved < 0 || ::dup2(ends[1], fd) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        if (p->saved >= 0)
            ::close(p->saved);
        return;
    }
    ::close(ends[1]); // the stream's descriptor is the only write end now
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    p->readEnd = ends[0];

    std::lock_guard lock(m_pipesMutex);
    if (m_wake[0] < 0) {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            m_wake[0] = m_wake[1] = -1;
    }
    m_pipes.push_back(std::move(p));
    if (!m_pump.joinable())
        m_pump = std::thread([this] { pump(); });
    else if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "w", 1);
}

void MessageConsole::restore()
{
    std::vector<Pipe*> pipes;
    {
        std::lock_guard lock(m_pipesMutex);
        for (auto& p : m_pipes) {
            if (p->saved < 0)
                continue;
            std::fflush(p->target == STDOUT_FILENO ? stdout : stderr);
            ::dup2(p->saved, p->target);
            ::close(p->saved);
            p->saved = -1;
        }
    }
    // The pump passes on what the pipes still hold, then ends; a child process that inherited
    // a write end cannot keep it waiting.
    m_stopping = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "s", 1);
    if (m_pump.joinable() && m_pump.get_id() != std::this_thread::get_id())
        m_pump.join();
}

void MessageConsole::pump()
{
    try {
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<Pipe*> pipes;
            {
                std::lock_guard lock(m_pipesMutex);
                fds.push_back({m_wake[0], POLLIN, 0});
                for (auto& p : m_pipes) {
                    if (p->readEnd >= 0) {
                        fds.push_back({p->readEnd, POLLIN, 0});
                        pipes.push_back(p.get());
                    }
                }
            }
            const bool stopping = m_stopping.load();
            if (!stopping && ::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                char sink[64];
                while (::read(m_wake[0], sink, sizeof sink) > 0) {
                }
            }
            for (size_t i = 0; i < pipes.size(); ++i) {
                if (stopping || fds[i + 1].revents)
                    passOn(*pipes[i]);
            }
            if (stopping)
                break;
        }
    } catch (...) {
        // The pump must never take the process down; the streams keep their pipes.
    }
}

// Reads what the pipe holds now, writes it to the original stream and queues it for the view.
bool MessageConsole::passOn(Pipe& p)
{
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(p.readEnd, buf, sizeof buf);
        if (n > 0) {
            int original;
            {
                std::lock_guard lock(m_pipesMutex);
                original = p.saved >= 0 ? p.saved : p.target;
            }
            writeAll(original, buf, n);
            const int index = p.target;
            enqueue(index, (*p.decoder)(QByteArrayView(buf, n)));
            continue;
        }
        if (n == 0) {
            std::lock_guard lock(m_pipesMutex);
            ::close(p.readEnd);
            p.readEnd = -1;
            return false;
        }
        if (errno == EINTR)
            continue;
        return true; // EAGAIN: nothing more for now
    }
}

void MessageConsole::enqueue(int pipe, QString text)
{
    if (text.isEmpty())
        return;
    {
        std::lock_guard lock(m_queueMutex);
        m_queuedChars += text.size();
        m_queue.push_back({pipe, std::move(text)});
        while (m_queuedChars > queueLimitChars && m_queue.size() > 1) {
            m_queuedChars -= m_queue.front().text.size();
            m_dropped += m_queue.front().text.size();
            m_queue.pop_front();
        }
    }
    if (!m_drainScheduled.exchange(true))
        QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

void MessageConsole::drain()
{
    m_drainScheduled = false;
    std::deque<Piece> pieces;
    {
        std::lock_guard lock(m_queueMutex);
        pieces.swap(m_queue);
        m_queuedChars = 0;
    }
    for (Piece& piece : pieces) {
        ConsoleOutputStream* stream = nullptr;
        {
            std::lock_guard lock(m_pipesMutex);
            for (auto& p : m_pipes) {
                if (p->target == piece.pipe)
                    stream = p->stream.get();
            }
        }
        if (stream)
            stream->flush(piece.text);
    }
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
