/*
 * Packs a kind byte and its text into one record, with or without a descriptor, and unpacks it at
 * the other end, without blocking on either side.
 */
#include "sabrnode/web_link.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

bool SendChannelMessage(int channel, char kind, const std::string& text, int descriptor)
{
    // The cast is needed because iovec has no const pointer; sendmsg only reads the text.
    iovec parts[2] = {{&kind, 1}, {const_cast<char*>(text.data()), text.size()}};
    msghdr message {};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* attached = CMSG_FIRSTHDR(&message);
        attached->cmsg_level = SOL_SOCKET;
        attached->cmsg_type = SCM_RIGHTS;
        attached->cmsg_len = CMSG_LEN(sizeof(int));
        // The receiver gets a duplicate, so the sender's own descriptor stays open.
        std::memcpy(CMSG_DATA(attached), &descriptor, sizeof(int));
    }
    ssize_t sent;
    // MSG_NOSIGNAL makes a closed peer an error here rather than a SIGPIPE that could end the
    // process.
    while ((sent = sendmsg(channel, &message, MSG_DONTWAIT | MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    // The kind byte counts too: 3 bytes of text must send 4.
    return sent == static_cast<ssize_t>(1 + text.size());
}

bool ReceiveChannelMessage(int channel, char* kind, std::string* text, int* descriptor, bool* ended)
{
    char buffer[1 + WebRecordText];
    iovec part = {buffer, sizeof buffer};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    *descriptor = -1;
    *ended = false;
    ssize_t got;
    while ((got = recvmsg(channel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    for (cmsghdr* attached = CMSG_FIRSTHDR(&message); got >= 0 && attached;
         attached = CMSG_NXTHDR(&message, attached)) {
        if (attached->cmsg_level == SOL_SOCKET && attached->cmsg_type == SCM_RIGHTS &&
            attached->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(descriptor, CMSG_DATA(attached), sizeof(int));
    }
    // Every record sent above has its kind byte, so 0 bytes means the peer closed; an empty queue
    // gives EAGAIN and leaves ended false.
    if (got <= 0) {
        *ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        return false;
    }
    *kind = buffer[0];
    text->assign(buffer + 1, static_cast<size_t>(got - 1));
    return true;
}
