#pragma once
// Hands one PDF document to a CUPS queue as a print job. The copies go to the service as the
// job's "copies" attribute, so the document itself holds each page once.
#include <QByteArray>
#include <QString>

namespace CupsSubmit {
// `dest` is a printer name, optionally "name/instance". `copies` 0 leaves the printer's own
// default. False with `error` set when the service refused or the connection broke.
bool pdf(const QString& dest, const QByteArray& data, const QString& title, int copies, QString& error);
}
