#pragma once
// The log console along the bottom of the main window. Once redirected, everything the process
// writes to file descriptors 1 and 2, from any thread and from C, Qt or the log alike, shows in
// the view: standard output in the default colour, standard error in the given colour, the
// newest lines only. The bytes still reach the streams the process started with, so a terminal
// or a test harness sees them too.
//
// A pump thread reads both pipes and passes the bytes on at once; the view is fed from the GUI
// thread from a bounded queue, so no writer ever waits for the view and a flood costs bounded
// memory (the oldest queued text is dropped first).
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextEdit>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>


// Keeps a document within a number of lines, taking surplus lines from its start. The trim runs
// on the GUI thread after the insertion (never inside the document's own change notice).
class LimitLinesDocumentListener : public QObject {
public:
    // Throws std::invalid_argument "Maximum lines must be greater than 0" for n below 1.
    LimitLinesDocumentListener(int maximumLines, QTextDocument* document, bool isRemoveFromStart = true);

    void setLimitLines(int n);
    int getLimitLines() const { return m_maximumLines; }

    // The document's notice that text was inserted: schedules the trim.
    void insertUpdate();
    // Removes surplus lines now.
    void trim();

private:
    QPointer<QTextDocument> m_document;
    int m_maximumLines = 1;
    bool m_isRemoveFromStart;
    bool m_scheduled = false;
};

class MessageConsole : public QObject {
public:
    // One redirected stream as the view sees it: whole messages, with a line separator at the
    // end of a message held back and written in front of the next message of the same stream.
    class ConsoleOutputStream {
    public:
        ConsoleOutputStream(MessageConsole* console, const QColor& colour);
        // One piece of text as it arrived (the decoded bytes of one read).
        void flush(const QString& text);

    private:
        void writeBuffer();

        MessageConsole* m_console;
        QTextCharFormat m_attributes;
        QString m_buffer;
        bool m_isFirstLine = true;
    };

    // Makes the view read-only; text goes into its document.
    explicit MessageConsole(QTextEdit* textComponent);
    ~MessageConsole() override; // release()

    // The process's console: made once by the window and released before the process ends.
    static MessageConsole* install(QTextEdit* textComponent);
    static MessageConsole* installed();

    void redirectOut();
    void redirectErr(const QColor& colour);
    // Replaces the line limiter; n below 1 leaves the document without limit and throws.
    void setMessageLines(int n);

    // Puts the process's own streams back and passes on whatever is still in the pipes, so the
    // last lines reach the terminal before the process ends. Safe to call more than once.
    static void release();
    void restore();

    QTextEdit* textComponent() const { return m_textComponent; }
    QTextDocument* document() const { return m_document; }
    // Characters dropped because the view fell behind a flood (for the log and tests).
    qint64 droppedChars() const { return m_dropped.load(); }

protected:
    void customEvent(QEvent* event) override; // the pumps' wake-up: drain()

private:
    // One redirected stream. Its pump thread owns the read end and the decoder; the GUI thread
    // owns the rest. `saved` stays open until the pump has been joined.
    struct Pipe {
        int target = -1;   // 1 or 2
        int saved = -1;    // the stream the process started with
        int readEnd = -1;  // the pump's end
        int wake[2] = {-1, -1};
        std::unique_ptr<ConsoleOutputStream> stream;
        std::unique_ptr<QStringDecoder> decoder;
        std::thread pump;
    };
    struct Piece {
        ConsoleOutputStream* stream;
        QString text;
    };

    void redirect(int fd, const QColor& colour);
    void pump(Pipe* p);
    bool passOn(Pipe* p);
    void enqueue(ConsoleOutputStream* stream, QString text);
    void drain();
    void insert(const QString& text, const QTextCharFormat& format);

    QPointer<QTextEdit> m_textComponent;
    QPointer<QTextDocument> m_document;
    QPointer<LimitLinesDocumentListener> m_limitLinesListener;

    std::array<std::unique_ptr<Pipe>, 2> m_pipes; // standard output, standard error (GUI thread)
    std::atomic<bool> m_stopping{false};

    std::mutex m_queueMutex;
    std::deque<Piece> m_queue;
    qint64 m_queuedChars = 0;
    std::atomic<qint64> m_dropped{0};
    std::atomic<bool> m_drainScheduled{false};
};
