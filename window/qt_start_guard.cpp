// SPDX-License-Identifier: MIT
#include "window/qt_start_guard.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A held message, its context's strings copied so the context can be rebuilt after Qt's call to
// the handler returns.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

// The guard's state, for the message handler, which is a plain function.
struct Guarding {
    std::function<int()> noPlatform;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};
std::unique_ptr<Guarding> guarding;

// Context fields may be null, and a std::string cannot be built from a null pointer, so null
// becomes empty.
std::string copied(const char* text)
{
    return text ? text : "";
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The fatal message ends the process at once with noPlatform's exit code; _Exit runs no
    // destructors or exit handlers, and the held messages are dropped.
    if (type == QtFatalMsg)
        std::_Exit(guarding->noPlatform());
    guarding->held.push_back(
        {type, copied(context.file), context.line, copied(context.function), copied(context.category), text});
}

} // namespace

QtStartGuard::QtStartGuard(std::function<int()> noPlatform)
{
    guarding = std::make_unique<Guarding>(Guarding{std::move(noPlatform), nullptr, {}});
    // Installed only after guarding exists, since holdMessage dereferences it.
    guarding->previous = qInstallMessageHandler(holdMessage);
}

QtStartGuard::~QtStartGuard()
{
    // A handler installed meanwhile (by what the guard stood around) stays.
    const QtMessageHandler current = qInstallMessageHandler(guarding->previous);
    if (current != holdMessage)
        qInstallMessageHandler(current);
    for (const HeldMessage& message : guarding->held) {
        const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                         message.category.c_str());
        // Replayed in arrival order through the handler now installed.
        qt_message_output(message.type, context, message.text);
    }
    guarding.reset();
}
