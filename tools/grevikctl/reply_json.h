// Replies as JSON for scripts (UTF-8, one object a line). Values stay texts as the server wrote
// them (numbers and yyyymmddhhnnss stamps included); a list is an array, a list of records an
// array of objects, a nested parameter text an object.
#pragma once

#include <string>
#include <vector>

#include "client/reply_tree.h"

std::string ReplyJson(const std::vector<grevik::ReplyField>& reply);
std::string RecordJson(const grevik::ReplyRecord& record);
