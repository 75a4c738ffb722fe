// SPDX-License-Identifier: MIT
#pragma once

// What the libraries under the window say on the terminal. A normal run says nothing: Qt's
// warnings and notes (a missing XDG_RUNTIME_DIR), SDL's log and ALSA's errors (eight lines each
// time SDL looks for a sound card where there is none) are dropped; only Qt's critical and
// fatal errors are printed. Qt's logging rules turning on the category "quorvel.libraries"
// (QT_LOGGING_RULES="quorvel.libraries=true") let everything through to stderr, with the reason
// SDL gives when no sound device opens.

#include <SDL.h>

#include <string>

// Any thread, once the QApplication exists (Qt reads its logging rules then): whether the user
// asked for the libraries' messages.
bool libraryMessagesWanted();

// Any thread: one line on stderr, when the messages are wanted.
void logLibraryMessage(const std::string& line);

// The main thread, before the QApplication exists: Qt's messages from now on go as above.
void routeQtMessages();

// A playback's thread, before SDL's audio subsystem starts: ALSA's errors, printed by the
// copy of libasound that SDL loads for itself, are dropped unless wanted. Does nothing when
// ALSA is not installed, and nothing after the first call.
void quietenAlsa();

// SDL's log output (SDL_LogSetOutputFunction): each message goes to logLibraryMessage.
void SDLCALL logSdlMessage(void* unused, int category, SDL_LogPriority priority, const char* message);
