// SPDX-License-Identifier: MIT
#include "window/library_messages.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace {

// Off unless the user's Qt logging rules turn it on (QT_LOGGING_RULES="quorvel.libraries=true").
Q_LOGGING_CATEGORY(libraryMessages, "quorvel.libraries", QtCriticalMsg)

// Qt's own handler, which prints a message as the user's Qt settings say (QT_MESSAGE_PATTERN).
QtMessageHandler qtsOwnHandler = nullptr;

void routeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || libraryMessagesWanted())
        qtsOwnHandler(type, context, message);
}

// The type of ALSA's error handler (snd_lib_error_handler_t), and of the function that sets it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void dropAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

bool libraryMessagesWanted()
{
    return libraryMessages().isDebugEnabled();
}

void logLibraryMessage(const std::string& line)
{
    if (libraryMessagesWanted())
        std::fprintf(stderr, "%s\n", line.c_str());
}

void routeQtMessages()
{
    qtsOwnHandler = qInstallMessageHandler(routeQtMessage);
}

void quietenAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (libraryMessagesWanted())
            return;
        // The handler is kept by the one copy of the library in the process, the one SDL
        // loads next; the library stays loaded for that.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa)
            return;
        if (auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(dropAlsaError);
    });
}

void SDLCALL logSdlMessage(void*, int, SDL_LogPriority, const char* message)
{
    logLibraryMessage(std::string("SDL: ") + message);
}
