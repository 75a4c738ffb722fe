/*
 * Formats a whole percentage for display: 42 becomes "42%".
 */
#include "app/job_state.h"

std::string percentText(std::int32_t position)
{
    return std::to_string(position) + "%";
}
