#pragma once
// What an evaluated alarm hands to the sender: the values and the route. Evaluating and sending
// are kept apart so the evaluation can be run and inspected without a network.
#include <QString>

struct SendPlan {
    enum class Route {
        None,      // nothing is sent (the reason is already logged)
        Repeater,  // structured alarm: straight to the repeater
        SendFirst, // pager text: one send now, the repeater from attempt 1 only if it fails
    };
    // Form of the first send of a pager text (the repeater chooses again by `level`).
    enum class Form { Tone, Keyword, Full };

    Route route = Route::None;
    Form form = Form::Full;
    int attempt = 0; // the repeater's first attempt

    QString type;
    QString msg;
    QString adress;
    QString gruppe;
    QString fhzg;
    QString lat; // null when absent
    QString lon;
    bool priority = false;

    // Logged at fine after a send that went through at the first try (pager text) or after
    // the repeater returns (structured alarm).
    QString doneLine;
};
