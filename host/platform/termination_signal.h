#pragma once
// Turns SIGTERM, and SIGINT until the library's start-up takes SIGINT over (it writes its log
// first), into an orderly quit of the event loop, so the program's clean-up (for example giving
// the system its former audio output back) runs as on any other quit.
namespace host {

void quitOnTerminationSignal();

}  // namespace host
