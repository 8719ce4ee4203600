#!/usr/bin/env python3
"""Fake of the auctions' picture banks for the tests: HTTPS on 127.0.0.1.

usage: test-imagebank-server.py PORT CERT KEY DIR

POST on the FloraHolland or Plantion service path, with HTTP Basic login, SOAPAction PutImage or GetImage.
The login's user name picks the scenario DIR/<user>.json (none: 401):
  {"password": "...",                       other password: 401
   "put": [answer, ...],                    one per PutImage with picture lines, the last one repeats;
                                            answer: {"ok": true, "refuse": ["ID", ...]}
                                                  | {"fault": [{"severity", "code", "location", "text"}, ...]}
                                                  | {"status": 401} | {"cut": true}
   "empty": answer,                         for a PutImage without lines (default ok)
   "get": {"lines": [line, ...]} | answer}  line: {"id", "category", "subject", "product", "taken", "start",
                                            "end", "chars": [{"type", "value", "min", "max"}], "file"}
                                            or "data" in place of "file": the picture element's text as is
Accepted uploads are kept per user and come back in every GetImage after the scenario's lines.
Every request and reply is logged: DIR/<user>-<n>.request.xml, DIR/<user>-<n>.reply.xml (the body's
message root alone), and one line per call in DIR/<user>.log: "<bank> <operation> <lines>".
A request that does not check out gets 400 with the reason.
"""
import base64
import json
import os
import ssl
import sys
import threading
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT, CERT, KEY, DIR = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"
M = "urn:fec:florecom:xml:data:draft:ImagesStandardMessage:5"
ACTION = "http://services.florecom.org/commercial/Supplier/"
PATHS = {"/ccxcbb/commercialsupplierwebservice.asmx?WSDL": "FloraHolland",
         "/cgi-bin/jsmproxy.exe?imahttpin01p": "Plantion"}
CATEGORIES = ["Standard", "Commercial", "Batch", "Manufacturer", "Supplier"]
SUBJECTS = ["Plant", "Tray", "LoadCarrier", "Branch", "Flower", "Box", "Bunch", "Bucket"]

lock = threading.Lock()
counters = {}
uploads = {}  # user -> {line ID: ImageLine element}


def local(tag):
    return tag.rsplit("}", 1)[-1]


def kids(el, name):
    return [c for c in el if local(c.tag) == name]


def kid(el, name):
    found = kids(el, name)
    return found[0] if found else None


def esc(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>%s</soap:Body>'
            '</soap:Envelope>' % (SOAP, inner))


def fault(errors):
    detail = "".join("<Error><Severity>%s</Severity><ErrorCode>%s</ErrorCode><ErrorLocation>%s</ErrorLocation>"
                     "<DescriptionText>%s</DescriptionText></Error>"
                     % (esc(e.get("severity", "")), esc(e.get("code", "")), esc(e.get("location", "")),
                        esc(e.get("text", ""))) for e in errors)
    return envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>Validation failed</faultstring>"
                    "<detail><Errors>%s</Errors></detail></soap:Fault>" % detail)


def code(text, list_id):
    return '<%%s listID="%s" listAgencyName="VBN">%s</%%s>' % (list_id, esc(text))


def scenario_line(line):
    """An ImageLine element's XML from a scenario line."""
    out = ['<ImageLine><ID schemeName="IRN">%s</ID>' % esc(line["id"]),
           "<CategoryCode>%s</CategoryCode>" % CATEGORIES[line.get("category", 4)],
           "<TakenDateTime>%s</TakenDateTime>" % line.get("taken", "2026-01-05T10:00:00+01:00")]
    if "product" in line:
        out.append('<Product><IndustryAssignedID schemeID="1" schemeAgencyName="VBN">%s</IndustryAssignedID>'
                   % esc(line["product"]))
        out.append("<TypeCode>57</TypeCode>")
        for ch in line.get("chars", []):
            out.append("<ApplicableGoodsCharacteristics>")
            out.append(code(ch["type"], "8") % ("TypeCode", "TypeCode"))
            for key, name in (("value", "ValueCode"), ("min", "MinimumValueCode"), ("max", "MaximumValueCode")):
                if key in ch:
                    out.append(code(ch[key], "9") % (name, name))
            out.append("</ApplicableGoodsCharacteristics>")
        out.append("</Product>")
    if "start" in line or "end" in line:
        out.append("<ValidityPeriod>")
        if "start" in line:
            out.append("<StartDateTime>%s</StartDateTime>" % line["start"])
        if "end" in line:
            out.append("<EndDateTime>%s</EndDateTime>" % line["end"])
        out.append("</ValidityPeriod>")
    out.append("<SubjectCode>%s</SubjectCode>" % SUBJECTS[line.get("subject", 0)])
    return "".join(out), line.get("file")


def picture_xml(path):
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return '<DigitalImageBinaryObject mimeCode="image/jpeg" encodingCode="7">%s</DigitalImageBinaryObject>' % data


def element_xml(el):
    """An element of a request written back unqualified (the requests write their members so)."""
    for e in el.iter():
        e.tag = local(e.tag)
    return ET.tostring(el, encoding="unicode")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send(self, status, body, ctype="text/xml"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype + "; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_call(self, user, bank, op, lines, request, reply):
        with lock:
            n = counters.get(user, 0) + 1
            counters[user] = n
            with open(os.path.join(DIR, "%s-%d.request.xml" % (user, n)), "wb") as f:
                f.write(request)
            with open(os.path.join(DIR, "%s-%d.reply.xml" % (user, n)), "w", encoding="utf-8") as f:
                f.write(reply)
            with open(os.path.join(DIR, user + ".log"), "a") as f:
                f.write("%s %s %d\n" % (bank, op, lines))

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        bank = PATHS.get(self.path)
        if bank is None:
            self.send(404, "not found", "text/plain")
            return
        auth = self.headers.get("Authorization", "")
        user = password = None
        if auth.startswith("Basic "):
            user, _, password = base64.b64decode(auth[6:]).decode("utf-8").partition(":")
        path = os.path.join(DIR, "%s.json" % user) if user and user.isalnum() else None
        if not path or not os.path.exists(path):
            self.send(401, "Unauthorized", "text/plain")
            return
        with open(path) as f:
            scenario = json.load(f)
        if password != scenario.get("password"):
            self.send(401, "Unauthorized", "text/plain")
            return
        action = self.headers.get("SOAPAction", "")
        try:
            root = ET.fromstring(body)
            msg_body = kid(root, "Body") if local(root.tag) == "Envelope" else None
            msg = msg_body[0] if msg_body is not None and len(msg_body) else None
            if msg is None or msg.tag not in ("{%s}PutImagesRequest" % M, "{%s}ImagesRequest" % M):
                raise ValueError("body")
            op = "PutImage" if local(msg.tag) == "PutImagesRequest" else "GetImage"
            if action != '"%s%s"' % (ACTION, op):
                raise ValueError("SOAPAction " + action)
        except (ValueError, ET.ParseError) as e:
            self.send(400, "bad request: %s" % e, "text/plain")
            return
        request_xml = ET.tostring(msg)
        if op == "PutImage":
            self.put(user, bank, scenario, msg, request_xml)
        else:
            self.get(user, bank, scenario, msg, request_xml)

    def answer(self, user, bank, op, lines, request_xml, answer, ok_reply):
        if answer.get("cut"):
            self.log_call(user, bank, op, lines, request_xml, "")
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if "status" in answer:
            self.log_call(user, bank, op, lines, request_xml, "")
            self.send(answer["status"], "Unauthorized" if answer["status"] == 401 else "error", "text/plain")
            return
        if "fault" in answer:
            reply = fault(answer["fault"])
            self.log_call(user, bank, op, lines, request_xml, "")
            self.send(500, reply)
            return
        inner = ok_reply()
        self.log_call(user, bank, op, lines, request_xml, inner)
        self.send(200, envelope(inner))

    def put(self, user, bank, scenario, msg, request_xml):
        details = kid(kid(msg, "Body"), "PutImagesRequestDetails")
        lines = kids(details, "ImageLine")
        if not lines:
            answer = scenario.get("empty", {"ok": True})
        else:
            with lock:
                answers = scenario.get("put", [{"ok": True}])
                key = user + "#put"
                i = counters.get(key, 0)
                counters[key] = i + 1
            answer = answers[min(i, len(answers) - 1)]

        def ok_reply():
            refused = set(answer.get("refuse", []))
            acks = []
            store = uploads.setdefault(user, {})
            for line in lines:
                line_id = kid(line, "ID").text
                accepted = not any(line_id.endswith(r) for r in refused)
                acks.append('<ImageAcknowledge><ReferencedDocument><IssuerAssignedID>%s</IssuerAssignedID>'
                            '</ReferencedDocument><ImageResult>%s</ImageResult></ImageAcknowledge>'
                            % (esc(line_id), "true" if accepted else "false"))
                if accepted:
                    with lock:
                        old = store.get(line_id)
                        if old is not None and kid(line, "DocumentStatusCode") is not None:
                            # An update: category, date taken, validity and subject replace the kept ones.
                            for name in ("CategoryCode", "TakenDateTime", "ValidityPeriod", "SubjectCode"):
                                new = kid(line, name)
                                if new is None:
                                    continue
                                was = kid(old, name)
                                if was is not None:
                                    old[list(old).index(was)] = new
                        else:
                            store[line_id] = line
            return ('<m:PutImagesResponse xmlns:m="%s"><Body><PutImagesResponseDetails>%s'
                    '</PutImagesResponseDetails></Body></m:PutImagesResponse>' % (M, "".join(acks)))

        self.answer(user, bank, "PutImage", len(lines), request_xml, answer, ok_reply)

    def get(self, user, bank, scenario, msg, request_xml):
        details = kid(kid(msg, "Body"), "ImagesRequestDetails")
        req_line = kid(details, "ImageRequestLine")
        indicator = kid(req_line, "DigitalImageBinaryObjectRequestIndicator") if req_line is not None else None
        with_pictures = indicator is not None and indicator.text == "true"
        get = scenario.get("get", {"lines": []})

        def ok_reply():
            parts = []
            for line in get.get("lines", []):
                xml, file = scenario_line(line)
                if with_pictures and file:
                    xml += picture_xml(os.path.join(DIR, file))
                elif with_pictures and "data" in line:
                    xml += ('<DigitalImageBinaryObject mimeCode="image/jpeg" encodingCode="7">%s'
                            '</DigitalImageBinaryObject>' % escape(line["data"]))
                parts.append(xml + "</ImageLine>")
            with lock:
                for el in uploads.get(user, {}).values():
                    copy = ET.fromstring(ET.tostring(el))
                    if not with_pictures:
                        pic = kid(copy, "DigitalImageBinaryObject")
                        if pic is not None:
                            copy.remove(pic)
                    parts.append(element_xml(copy))
            return ('<m:ImagesResponse xmlns:m="%s"><Body><ImagesResponseDetails>%s</ImagesResponseDetails></Body>'
                    '</m:ImagesResponse>' % (M, "".join(parts)))

        self.answer(user, bank, "GetImage", 0, request_xml, get, ok_reply)

    def log_message(self, fmt, *args):
        sys.stderr.write(fmt % args + "\n")


server = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
server.daemon_threads = True
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(CERT, KEY)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
server.serve_forever()
