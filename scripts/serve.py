#!/usr/bin/python3
"""Serves a built site (scripts/web.sh --serve) on 127.0.0.1: each file as it is, or its
precompressed form beside it (FILE.br, FILE.gz) with Content-Encoding to a browser that
accepts it. The browser tests serve the site through the same handler.
usage: serve.py PORT FOLDER"""
import functools
import http.server
import os
import sys

# The encodings of the precompressed files, the best first.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted(header):
    """The encodings an Accept-Encoding header accepts (one given a q of 0 is refused)."""
    names = set()
    for part in (header or "").split(","):
        name, _, parameters = part.strip().partition(";")
        quality = parameters.strip()
        if quality.startswith("q="):
            try:
                if float(quality[2:]) <= 0:
                    continue
            except ValueError:
                continue
        if name:
            names.add(name.strip().lower())
    return names


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(
        http.server.SimpleHTTPRequestHandler.extensions_map,
        **{".wasm": "application/wasm", ".webmanifest": "application/manifest+json",
           ".js": "text/javascript"}
    )

    def end_headers(self):
        # What is sent depends on what the browser accepts, which a cache must know.
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def precompressed(self, path):
        """(encoding, file) for the precompressed form of `path` that the browser accepts, or
        None: there is none, or the file has changed since it was compressed."""
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return None
        wanted = accepted(self.headers.get("Accept-Encoding"))
        for encoding, suffix in ENCODINGS:
            if encoding in wanted and os.path.isfile(path + suffix) and \
                    os.path.getmtime(path + suffix) >= os.path.getmtime(path):
                return encoding, path
        return None

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and not self.path.split("?", 1)[0].endswith("/"):
            return super().send_head()  # the redirect to the folder's own address
        found = self.precompressed(path)
        if found is None:
            return super().send_head()
        encoding, path = found
        suffix = dict(ENCODINGS)[encoding]
        try:
            file = open(path + suffix, "rb")
        except OSError:
            return super().send_head()
        size = os.fstat(file.fileno()).st_size
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(size))
        self.send_header("Last-Modified", self.date_time_string(os.path.getmtime(path)))
        self.end_headers()
        return file


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as problem:
        print("scripts/web.sh: cannot serve on port %d: %s" % (port, problem.strerror),
              file=sys.stderr)
        sys.exit(1)
    # The address is printed only once the port is ours.
    print("Serving it: open http://127.0.0.1:%d/ (Ctrl+C stops)" % port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
