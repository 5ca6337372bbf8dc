#!/usr/bin/env python3
"""The soak's other side, out of the program's process: the local server as a program of its own,
other accounts sending into their chats with the program's user over REST, each at a rate of its
own, the desktop's
notification service on the session bus the soak runs in, and the network between the program and
the server, which it cuts.

The program reaches the server through a relay on a port of its own; a cut closes every connection
through the relay and refuses new ones until it ends, as a server that cannot be reached would.
The senders talk to the server directly and go on sending through the cuts.

Lines on standard output:
  ready <relay port>                           the server is up and every sender is signed in
  sent <sequence> <sender> <message id> <ns>   a message sent by the sender of that place in the
                                               arguments (from 0), <ns> on the monotonic clock
                                               before the call
  cut <ns> / back <ns>                a cut begins / ends
  notified                            the notification service showed a notification
  failed <why>                        the run cannot go on
Standard input: "start" begins the sending; the end of the input ends the run and the server.
"""

import argparse
import asyncio
import http.client
import json
import re
import ssl
import subprocess
import sys
import threading
import time
import uuid

FILLER = " 这是一段很长的消息，用来看长文本在聊天里的代价。"
# Emoji as phones send them: with a presentation selector, a skin tone, a flag, a joiner chain.
EMOJI = "😀🎉👍🏻❤️🇨🇳👨‍👩‍👧‍👦🙂🔥"
out_lock = threading.Lock()


def say(*words):
    with out_lock:
        sys.stdout.write(" ".join(str(word) for word in words) + "\n")
        sys.stdout.flush()


class Server:
    """veyra-devserver on a free port, with the seed file given."""

    def __init__(self, program, seed):
        self.process = subprocess.Popen(
            [program, "--port", "0", "--data", seed], stdout=subprocess.PIPE, text=True)
        self.port = None
        for line in self.process.stdout:
            found = re.search(r"listening on https://127\.0\.0\.1:(\d+)/", line)
            if found:
                self.port = int(found.group(1))
                break
        if self.port is None:
            raise RuntimeError("the local server did not start")
        # What it says later is not read; keep its pipe from filling.
        threading.Thread(target=lambda: self.process.stdout.read(), daemon=True).start()

    def stop(self):
        self.process.kill()
        self.process.wait()


class Notifications:
    """The notification service program, which says "shown" for each notification."""

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.process.wait()
            raise RuntimeError("the notification service did not start (no session bus?)")
        threading.Thread(target=self.relay, daemon=True).start()

    def relay(self):
        for line in self.process.stdout:
            if line.startswith("shown "):
                say("notified")

    def stop(self):
        self.process.kill()
        self.process.wait()


class Sender:
    """One account, signed in, sending into one chat over a kept-alive connection."""

    def __init__(self, port, context, login, password, chat, per_second):
        self.port, self.context, self.chat = port, context, chat
        self.per_second = float(per_second)
        self.connection = None
        answer = self.call("POST", "/veyra/api/auth/login",
                           json.dumps({"login_id": login, "password": password}).encode(),
                           "application/json")
        self.token = answer["access_token"]

    def call(self, method, path, body, content_type):
        headers = {"Content-Type": content_type}
        if getattr(self, "token", None):
            headers["Authorization"] = "Bearer " + self.token
        for attempt in range(2):
            reused = self.connection is not None
            if not reused:
                self.connection = http.client.HTTPSConnection(
                    "127.0.0.1", self.port, context=self.context, timeout=30)
            try:
                self.connection.request(method, path, body, headers)
                response = self.connection.getresponse()
                data = response.read()
            except (OSError, http.client.HTTPException) as error:
                self.connection.close()
                self.connection = None
                # Only a kept-alive connection the server had closed is tried again: the request
                # never reached it. Any other failure may come after the server took the message,
                # and sending it again would count it twice.
                if attempt or not reused or not isinstance(error, http.client.RemoteDisconnected):
                    raise
                continue
            if response.status != 200:
                raise RuntimeError(f"{path} answered {response.status}: {data[:200]!r}")
            return json.loads(data)

    def upload(self, picture):
        boundary = uuid.uuid4().hex
        body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; "
                f"filename=\"soak.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n").encode() \
            + picture + f"\r\n--{boundary}--\r\n".encode()
        answer = self.call("POST", "/veyra/api/upload/image", body,
                           "multipart/form-data; boundary=" + boundary)
        return answer["media_url"]

    def send(self, fields):
        fields = dict(fields, chat_id=self.chat)
        return self.call("POST", "/veyra/api/chat/send", json.dumps(fields).encode(),
                         "application/json")["id"]


def message_fields(sender, sequence, in_chat, args, picture):
    """The message of that number in the mix, the chat's own number `in_chat` deciding its kind: a
    picture, a long text, a text of emoji or a short text. Texts begin with "soak <number>", by
    which the program's toasts are known."""
    if (in_chat + 1) % args.picture_every == 0:
        url = sender.upload(picture)
        return {"content_type": "image", "media_url": url, "media_thumbnail_url": url}
    text = f"soak {sequence}"
    if (in_chat + 1) % args.long_text_every == 0:
        while len(text) < args.long_text_length:
            text += FILLER
        text = text[:args.long_text_length]
    elif (in_chat + 1) % args.emoji_every == 0:
        text += " " + EMOJI * 2
    return {"content_type": "text", "content": text}


def schedule(senders, seconds):
    """Every message of the run, in the order due: (seconds after the start, sender's place, the
    chat's own number of it). Each sender keeps its own rate."""
    due = []
    for place, sender in enumerate(senders):
        for in_chat in range(int(seconds * sender.per_second)):
            due.append((in_chat / sender.per_second, place, in_chat))
    due.sort()
    return due


def send_all(senders, args, picture, started):
    """Messages at each sender's rate, each due against the start so that a late one does not
    delay the rest."""
    for sequence, (at, place, in_chat) in enumerate(schedule(senders, args.seconds)):
        delay = started + at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        sender = senders[place]
        sent_ns = time.monotonic_ns()
        try:
            message_id = sender.send(message_fields(sender, sequence, in_chat, args, picture))
        except Exception as error:  # the run is over for the bench; say why
            say("failed", f"sending {sequence}: {error}")
            return
        say("sent", sequence, place, message_id, sent_ns)


class Relay:
    """Passes bytes between the program and the server until cut."""

    def __init__(self, upstream_port):
        self.upstream_port = upstream_port
        self.port = 0
        self.listener = None
        self.pairs = set()

    async def open(self):
        self.listener = await asyncio.start_server(
            self.connected, "127.0.0.1", self.port, reuse_address=True)
        self.port = self.listener.sockets[0].getsockname()[1]

    async def connected(self, reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.upstream_port)
        except OSError:
            writer.transport.abort()
            return
        pair = (writer, up_writer)
        self.pairs.add(pair)
        try:
            await asyncio.gather(self.pump(reader, up_writer), self.pump(up_reader, writer))
        except asyncio.CancelledError:
            pass  # the run is over
        self.pairs.discard(pair)

    @staticmethod
    async def pump(reader, writer):
        try:
            while data := await reader.read(65536):
                writer.write(data)
                await writer.drain()
        except (OSError, asyncio.CancelledError):
            pass
        writer.transport.abort()

    async def cut(self, seconds):
        self.listener.close()
        for pair in list(self.pairs):
            for writer in pair:
                writer.transport.abort()
        say("cut", time.monotonic_ns())
        await asyncio.sleep(seconds)
        await self.open()
        say("back", time.monotonic_ns())


async def run(args, senders, relay, picture):
    loop = asyncio.get_running_loop()
    await relay.open()
    say("ready", relay.port)
    line = await loop.run_in_executor(None, sys.stdin.readline)
    if line.strip() != "start":
        return
    started = time.monotonic()
    threading.Thread(target=send_all, args=(senders, args, picture, started), daemon=True).start()
    for cut in args.cut:
        at, seconds = (float(part) for part in cut.split(":"))
        loop.call_at(loop.time() + at, lambda s=seconds: asyncio.ensure_future(relay.cut(s)))
    # Until the bench is done with the run: the end of its input.
    await loop.run_in_executor(None, sys.stdin.read)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--server", required=True, help="the veyra-devserver program")
    parser.add_argument("--seed", required=True, help="the server's seed file")
    parser.add_argument("--ca", required=True, help="the test authority the server's TLS uses")
    parser.add_argument("--notifications", required=True,
                        help="the notification service program, run on the session bus")
    parser.add_argument("--picture", required=True, help="a JPEG sent as every picture")
    parser.add_argument("--sender", action="append", required=True,
                        help="login:password:chat id:messages a second, of an account sending "
                             "into its chat")
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--picture-every", type=int, required=True)
    parser.add_argument("--emoji-every", type=int, required=True)
    parser.add_argument("--long-text-every", type=int, required=True)
    parser.add_argument("--long-text-length", type=int, required=True)
    parser.add_argument("--cut", action="append", default=[],
                        help="seconds after the start:seconds long, of a cut")
    args = parser.parse_args()

    with open(args.picture, "rb") as file:
        picture = file.read()
    context = ssl.create_default_context(cafile=args.ca)
    server = None
    notifications = None
    try:
        notifications = Notifications(args.notifications)
        server = Server(args.server, args.seed)
        senders = [Sender(server.port, context, *sender.split(":")) for sender in args.sender]
        asyncio.run(run(args, senders, Relay(server.port), picture))
    except Exception as error:
        say("failed", error)
        return 1
    finally:
        if server:
            server.stop()
        if notifications:
            notifications.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
