#pragma once

#include <sys/types.h>

#include <string_view>

#include "server/LogQueue.h"

namespace ovrin::server {

enum class LogDestination { journal, standardError, file };

// A file only when one was asked for. Otherwise the journal when standard error is connected to
// it (systemd then sets JOURNAL_STREAM to the DEVICE:INODE of that stream), so that each line
// keeps its own priority and identifier; else standard error, which the caller directs.
LogDestination chooseLogDestination(bool fileAsked, std::string_view journalStream, dev_t standardErrorDevice,
                                    ino_t standardErrorInode);
// The same, for this process's standard error and environment.
LogDestination chooseLogDestination(bool fileAsked);

// Lines into the systemd journal as ovrin-server at the info priority; a line the journal
// refuses goes to standard error instead.
LogQueue::Sink journalSink();
LogQueue::Sink standardErrorSink();

}  // namespace ovrin::server
