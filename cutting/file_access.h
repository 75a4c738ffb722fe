#pragma once

// File access as the cut needs it (filled in with the cut).
class FileAccess {
public:
    virtual ~FileAccess() = default;
};
