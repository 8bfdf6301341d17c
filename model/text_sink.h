// Where text made in pieces goes (an export streamed into its file): each call takes the
// next piece; an error stops the making.
#pragma once

#include <functional>
#include <string_view>

#include "vorp/errors.h"

using TextSink = std::function<vorp::Error(std::string_view piece)>;
