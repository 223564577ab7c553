#pragma once
// A CUPS scheduler of the test's own with cups-pdf queues: configuration, spool and logs in a
// temporary folder, reached over a local socket that CUPS_SERVER names for this process and
// its children. Each queue writes its PDFs into a folder of its own; cups-pdf reads its queue's
// settings only from /etc/cups/cups-pdf-QUEUE.conf, so that one file per queue is written
// there and removed again (queue names carry the process id). Needs root.
//
//   CupsServer cups;
//   ASSERT_TRUE(cups.start({"a", "b"})) << cups.errorString().toStdString();  // first = default
//   ... print on cups.queue(0) ...
//   ASSERT_TRUE(cups.waitUntilIdle(20000));
//   for (const CupsJob& j : cups.jobs()) ... CupsServer::pdfText(cups.outputOf(j)) ...
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

struct CupsJob {
    int id = 0;
    QString queue;
    int copies = 1;
    QString state; // "completed", "processing", ...
};

class CupsServer {
public:
    CupsServer() = default;
    ~CupsServer(); // stop()
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts cupsd -f, adds one cups-pdf queue per suffix (the first is the default) and sets
    // CUPS_SERVER. False with errorString() on failure.
    bool start(const QStringList& suffixes);
    // Ends cupsd by its pid, removes the queues' cups-pdf files. Safe to call twice.
    void stop();
    QString errorString() const { return m_error; }

    QString queue(int i) const { return m_queues.value(i); }
    QString socketPath() const;

    // Every job the scheduler knows, oldest first.
    QList<CupsJob> jobs() const;
    // Waits until no job is pending or processing.
    bool waitUntilIdle(int timeoutMs) const;
    // The PDF cups-pdf wrote for a completed job; empty when there is none.
    QString outputOf(const CupsJob& job) const;

    static QString pdfText(const QString& pdf); // pdftotext -layout
    static int pdfPages(const QString& pdf);    // pdfinfo; -1 on failure
    static QString pdfWordBoxes(const QString& pdf); // pdftotext -bbox: one <word xMin= ...> per word

private:
    bool run(const QString& program, const QStringList& args, QString* out = nullptr) const;
    QString outDir(const QString& queue) const;
    QString printerUri() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_queues;
    QStringList m_confFiles;
    pid_t m_pid = -1;
    QString m_error;
};
