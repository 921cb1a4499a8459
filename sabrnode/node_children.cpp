// The node's children: forked with their signals held, rid of the node's
// descriptors, reaped as they end.
#include "sabrnode/node_children.h"

#include <initializer_list>

#include <sys/wait.h>
#include <unistd.h>

#include "sabrnode/node_lines.h"
#include "sabrnode/node_listeners.h"
#include "sabrnode/sysop_console.h"
#include "sabrnode/web_front_process.h"

pid_t ForkChild(sigset_t* before)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, before);
    const pid_t pid = fork();
    if (pid != 0)
        sigprocmask(SIG_SETMASK, before, nullptr);
    return pid;
}

void CloseNodeDescriptors()
{
    for (const Turnaway& turnaway : Turnaways)
        close(turnaway.Socket);
    for (const LineProcess& line : Lines) {
        for (const int descriptor : {line.Channel, line.Local})
            if (descriptor >= 0)
                close(descriptor);
    }
    CloseConsoles();
    for (const int descriptor : {TelnetListener, Web.Channel, Web.Listener})
        if (descriptor >= 0)
            close(descriptor);
}

void ReapChildren()
{
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid == Web.Pid)
            WebFrontEnded();
        else
            LineEnded(pid, status);
    }
}
