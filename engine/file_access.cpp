// SPDX-License-Identifier: MIT
#include "engine/file_access.h"

namespace {

// Not a code of the system: the system's codes are all positive.
constexpr int changedCode = -1;

class SourceFailureCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "source"; }
    std::string message(int code) const override
    {
        return code == changedCode ? "the source changed while it was being cut" : std::system_category().message(code);
    }
    // A read error compares equal to the system's condition for it, so that causes are told
    // apart as std::errc wherever they come from.
    std::error_condition default_error_condition(int code) const noexcept override
    {
        return code == changedCode ? std::error_condition(code, *this)
                                   : std::system_category().default_error_condition(code);
    }
};

class OutputFaultCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "output"; }
    std::string message(int code) const override
    {
        switch (static_cast<OutputFault>(code)) {
        case OutputFault::folderNotWritable:
            return "its folder may not be written";
        case OutputFault::ownershipNotKept:
            return "its owner and group cannot be kept";
        case OutputFault::attributesNotKept:
            return "its extended attributes cannot be kept";
        }
        return "unknown output fault";
    }
};

} // namespace

std::error_code make_error_code(OutputFault fault)
{
    static const OutputFaultCategory category;
    return {static_cast<int>(fault), category};
}

const std::error_category& sourceFailureCategory()
{
    static const SourceFailureCategory category;
    return category;
}

std::error_code sourceReadFailed(int systemCode)
{
    return {systemCode, sourceFailureCategory()};
}

std::error_code sourceChanged()
{
    return {changedCode, sourceFailureCategory()};
}
