/*
 * Passes both static text evaluations on to MailLayouts, which adds to the caller's result.
 */
#include "EmailReceive.h"

#include "mailparse/MailLayouts.h"

void EmailReceive::parser(const QString& text, EmailResult& result)
{
    MailLayouts::evaluate(text, result);
}

void EmailReceive::searchAllover(const QString& text, EmailResult& result)
{
    MailLayouts::searchAllover(text, result);
}
