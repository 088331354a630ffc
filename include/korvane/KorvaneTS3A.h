// Answer records of the query commands, one header per command group.
//
// Each record is a plain struct filled in place by its command method. A
// single-entry answer fills one field per key; a list answer fills parallel
// vectors, element i of each belonging to entry i. Fields are named after the
// query keys whose values they hold. A method that fails leaves its record
// as it was.
#pragma once

#include "korvane/answers/BanAnswers.h"
#include "korvane/answers/ChannelAnswers.h"
#include "korvane/answers/ClientAnswers.h"
#include "korvane/answers/FileTransferAnswers.h"
#include "korvane/answers/GroupAnswers.h"
#include "korvane/answers/MiscellanyAnswers.h"
#include "korvane/answers/PermissionAnswers.h"
#include "korvane/answers/ServerInfoAnswers.h"
#include "korvane/answers/SessionAnswers.h"
