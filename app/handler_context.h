#pragma once

class JobState;
class Controls;
class MessageBoxes;
class FileDialog;
class PreviewPlayer;
class FileAccess;
class PositionMaps;

// What every handler works on. Handlers are plain procedures over this context; they share
// data only through the job state and the controls' properties.
struct HandlerContext {
    JobState& state;
    Controls& controls;
    MessageBoxes& messages;
    FileDialog& fileDialog;
    PreviewPlayer& player;
    FileAccess& files;
    PositionMaps& maps; // shared with the player, so a source is mapped once
};
