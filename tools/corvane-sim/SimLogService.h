#pragma once
// corvane-sim logservice: the log service on 127.0.0.1 that streams the system's feed.
int RunLogService(int argc, char** argv);
