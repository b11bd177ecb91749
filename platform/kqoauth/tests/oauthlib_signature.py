#!/usr/bin/python3
"""Signs requests with oauthlib, an implementation of RFC 5849 of its own,
for the client's signature tests.

Reads a JSON list of requests from the file named by the first argument,
each {"method", "uri", "headers" (with "Authorization"), "body",
"consumer_secret", "token_secret"}, and prints a JSON list with, for each,
the "base" string oauthlib builds from the request as it would arrive and
the HMAC-SHA1 "signature" it gives.
"""
import json
import sys
from urllib.parse import urlsplit

from oauthlib.oauth1.rfc5849 import signature


def sign(request):
    parameters = signature.collect_parameters(uri_query=urlsplit(request["uri"]).query,
                                              body=request.get("body") or "", headers=request["headers"],
                                              exclude_oauth_signature=True)
    base = signature.signature_base_string(request["method"], signature.base_string_uri(request["uri"]),
                                           signature.normalize_parameters(parameters))
    return {"base": base,
            "signature": signature.sign_hmac_sha1(base, request["consumer_secret"], request["token_secret"])}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        requests = json.load(f)
    json.dump([sign(r) for r in requests], sys.stdout)


if __name__ == "__main__":
    main()
