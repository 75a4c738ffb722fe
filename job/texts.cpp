#include "job/texts.h"

std::string texts::percent(std::int32_t value)
{
    return std::to_string(value) + "%";
}
