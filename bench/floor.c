/* The floor for the stored-document benchmarks: the least an HTTP/1.1 server on loopback can do to
   save a document durably and to send it back. POST reads the body, writes it to a temporary file,
   flushes it, renames it over the target and flushes the folder; GET sends the target as it stands.
   One connection at a time, kept alive, no checks: nothing a real server could leave out.
   Usage: floor PORT FOLDER */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static char head[65536];
static char* body;
static size_t bodyCap;

/* Reads up to the blank line ending the head; gives its length with what came after it in head. */
static long readHead(int c, size_t* have) {
    for (;;) {
        char* end = memmem(head, *have, "\r\n\r\n", 4);
        if (end) return end + 4 - head;
        if (*have == sizeof head) return -1;
        ssize_t n = read(c, head + *have, sizeof head - *have);
        if (n <= 0) return -1;
        *have += (size_t)n;
    }
}

static int writeAll(int fd, const char* p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

static int store(const char* folder, const char* p, size_t n) {
    char target[4096], tmp[4096];
    snprintf(target, sizeof target, "%s/data.json", folder);
    snprintf(tmp, sizeof tmp, "%s/data.json.tmp", folder);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || writeAll(fd, p, n) || fsync(fd)) return -1;
    close(fd);
    if (rename(tmp, target)) return -1;
    int d = open(folder, O_RDONLY | O_DIRECTORY);
    if (d < 0 || fsync(d)) return -1;
    close(d);
    return 0;
}

static void serve(int c, const char* folder) {
    size_t have = 0;
    for (;;) {
        long h = readHead(c, &have);
        if (h < 0) return;
        int post = strncmp(head, "POST", 4) == 0;
        size_t length = 0;
        char* cl = memmem(head, (size_t)h, "Content-Length:", 15);
        if (!cl) cl = memmem(head, (size_t)h, "content-length:", 15);
        if (cl) length = strtoul(cl + 15, NULL, 10);
        if (length > bodyCap) {
            body = realloc(body, length);
            bodyCap = length;
        }
        size_t got = have - (size_t)h < length ? have - (size_t)h : length;
        memcpy(body, head + h, got);
        size_t spare = have - (size_t)h - got;
        memmove(head, head + h + got, spare);
        have = spare;
        while (got < length) {
            ssize_t n = read(c, body + got, length - got);
            if (n <= 0) return;
            got += (size_t)n;
        }
        char reply[256];
        if (post) {
            const char* ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
            if (store(folder, body, length)) return;
            if (writeAll(c, ok, strlen(ok))) return;
            continue;
        }
        char target[4096];
        snprintf(target, sizeof target, "%s/data.json", folder);
        int fd = open(target, O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st)) return;
        size_t n = (size_t)st.st_size;
        if (n > bodyCap) {
            body = realloc(body, n);
            bodyCap = n;
        }
        size_t r = 0;
        while (r < n) {
            ssize_t k = read(fd, body + r, n - r);
            if (k <= 0) return;
            r += (size_t)k;
        }
        close(fd);
        int len = snprintf(reply, sizeof reply, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %zu\r\n\r\n", n);
        if (writeAll(c, reply, (size_t)len) || writeAll(c, body, n)) return;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in a = {0};
    a.sin_family = AF_INET;
    a.sin_port = htons((unsigned short)atoi(argv[1]));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(s, (struct sockaddr*)&a, sizeof a) || listen(s, 16)) return 1;
    puts("ready");
    fflush(stdout);
    for (;;) {
        int c = accept(s, NULL, NULL);
        if (c < 0) continue;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        serve(c, argv[2]);
        close(c);
    }
}
