/*
 * Builds the page-side script that defines window.external from a JavaScript template, filling in
 * a random per-process token and the bridge scheme name. MakeToken draws the random bytes,
 * BridgeToken caches their hex text for the life of the process, and BridgeScriptSource
 * substitutes both placeholders with ReplaceAll. In the page, each member read on the proxy first
 * asks the bridge for a member id by name, caching it per name, and then invokes that id. Both
 * steps are synchronous POSTs to the scheme's call endpoint that carry the token, with arguments
 * tagged by type and the reply untagged back.
 */
#include <openssl/rand.h>

#include <cstdio>

#include "platform/web/bridge_channel.h"

namespace platform {
namespace {

std::string MakeToken() {
  unsigned char bytes[32];
  // OpenSSL's generator comes first. When it reports failure, the bytes are read from /dev/urandom
  // instead, and a missing device or a short read ends the process rather than returning a weak
  // token.
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    std::FILE* random = std::fopen("/dev/urandom", "rb");
    const bool read = random != nullptr && std::fread(bytes, 1, sizeof bytes, random) == sizeof bytes;
    if (random != nullptr) std::fclose(random);
    if (!read) std::abort();  // never run the bridge with a guessable token
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  // Each byte becomes two lowercase hex digits, high nibble first, so the token is always 64
  // characters long; the byte 0xA7 gives "a7".
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// @TOKEN@ and @SCHEME@ are replaced by the token (hex digits) and the
// scheme name; nothing from a page or from outside goes into this text.
constexpr const char* kScriptTemplate = R"JS((function () {
  'use strict';
  const token = '@TOKEN@';
  const endpoint = '@SCHEME@://call/';
  const Request = XMLHttpRequest;
  const open = Request.prototype.open;
  const send = Request.prototype.send;
  const statusOf = Object.getOwnPropertyDescriptor(Request.prototype, 'status').get;
  const textOf = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const isInteger = Number.isInteger;
  const ids = new Map();

  function post(message) {
    const request = new Request();
    open.call(request, 'POST', endpoint, false);
    send.call(request, stringify(message));
    const status = statusOf.call(request);
    const reply = textOf.call(request);
    if (status !== 200) {
      let reason = 'refused';
      try { reason = parse(reply).error; } catch (e) {}
      throw new Error('window.external: ' + reason);
    }
    return parse(reply);
  }

  function tag(value) {
    switch (typeof value) {
      case 'string': return {vt: 8, value: value};
      case 'boolean': return {vt: 11, value: value};
      case 'number':
        if (isInteger(value) && value >= -2147483648 && value <= 2147483647) return {vt: 3, value: value};
        return {vt: 5, value: value};
      case 'undefined': return {vt: 0};
      default: return value === null ? {vt: 1} : {vt: 9};
    }
  }

  function untag(result) {
    if (!result) return undefined;
    switch (result.vt) {
      case 0: return undefined;
      case 1: return null;
      case 11: return !!result.value;
      default: return result.value;
    }
  }

  function member(name) {
    let id = ids.get(name);
    if (id === undefined) {
      id = post({token: token, op: 'names', name: name}).dispid;
      ids.set(name, id);
    }
    if (id === -1) throw new TypeError("window.external has no member '" + name + "'");
    return function () {
      const args = [];
      for (let i = 0; i < arguments.length; i++) args.push(tag(arguments[i]));
      const reply = post({token: token, op: 'invoke', dispid: id, flags: 1, args: args});
      return untag(reply.result);
    };
  }

  const external = new Proxy({}, {
    get: function (target, name) {
      if (typeof name !== 'string' || name === 'then' || name === 'toJSON') return undefined;
      return member(name);
    },
    set: function () { return false; }
  });
  try {
    Object.defineProperty(window, 'external', {value: external, configurable: false, writable: false});
  } catch (e) {
    window.external = external;
  }
})();
)JS";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // Each search resumes just past the inserted text, so a replacement that itself contains the
  // pattern is not scanned again and the loop always ends.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

const std::string& BridgeToken() {
  // Initialised on first use and then fixed for the process, so every script built later carries
  // the same token and every caller reads that same value.
  static const std::string token = MakeToken();
  return token;
}

std::string BridgeScriptSource() {
  std::string source = kScriptTemplate;
  // The token holds only hex digits, so it cannot close the surrounding JavaScript string literal.
  ReplaceAll(source, "@TOKEN@", BridgeToken());
  ReplaceAll(source, "@SCHEME@", kBridgeScheme);
  return source;
}

}  // namespace platform
