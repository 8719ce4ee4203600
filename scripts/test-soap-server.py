#!/usr/bin/env python3
"""Fake of the auction's note-number service for the tests: HTTPS on 127.0.0.1.

usage: test-soap-server.py PORT CERT KEY
GET  .../fhbriefnrs.asmx?wsdl  the WSDL
POST /ws/brieven11/fhbriefnrs.asmx  checks SOAPAction and body (namespace-aware) and answers the
scenario chosen by Aanvoerdernr (see SCENARIOS); a request that does not check out gets 400 with the reason.
"""
import ssl
import sys
import time
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT, CERT, KEY = int(sys.argv[1]), sys.argv[2], sys.argv[3]
HOST = "https://127.0.0.1:%d" % PORT
NS = HOST + "/brieven11"
PATH = "/ws/brieven11/fhbriefnrs.asmx"
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"


def series(code, date):
    return "<Briefnummers><Reeks>%s</Reeks><Einddatum>%s</Einddatum></Briefnummers>" % (code, date)


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body>'
            '<FHOpvragenBriefnrsResponse xmlns="%s"><FHOpvragenBriefnrsResult>%s</FHOpvragenBriefnrsResult>'
            '</FHOpvragenBriefnrsResponse></soap:Body></soap:Envelope>' % (SOAP, NS, inner))


FAULT = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="%s"><soap:Body><soap:Fault>'
         '<faultcode>soap:Server</faultcode><faultstring>Aanvoerder onbekend</faultstring><detail/></soap:Fault>'
         '</soap:Body></soap:Envelope>' % SOAP)

# Aanvoerdernr -> (status, content type, body, delay seconds)
SCENARIOS = {
    1000: (200, "text/xml", envelope(""), 0),
    1001: (200, "text/xml", envelope(series("K7B3", "20271231")), 0),
    1002: (200, "text/xml", envelope(series("A1", "20271231") + '<x:Deep xmlns:x="urn:x"><x:In><x:Briefnummers>'
                                     '<x:Extra>1</x:Extra><x:Reeks>B2</x:Reeks><x:Einddatum>20280229</x:Einddatum>'
                                     '</x:Briefnummers></x:In></x:Deep>'), 0),
    1003: (200, "text/xml", envelope(series("K7B3", "20271340")), 0),
    1004: (200, "text/xml", envelope(series("K7B3X", "20271231")), 0),
    1005: (500, "text/xml", FAULT, 0),
    1006: (503, "text/html", "<html><body>Service Unavailable</body></html>", 0),
    1007: (200, "text/xml", "<soap:Envelope><soap:Body>", 0),
    1008: (200, "text/xml", envelope(series("K7B3", "20271231")), 4),
    1009: (200, "text/xml", envelope("<Pad>" + "x" * (5 * 1024 * 1024) + "</Pad>"), 0),
    # One series twice and one the client already holds.
    1010: (200, "text/xml", envelope(series("K7B3", "20271231") * 2 + series("A1", "20271231")), 0),
    # Far more series than may be held.
    1011: (200, "text/xml", envelope("".join(series("%04X" % i, "20271231") for i in range(5000))), 0),
}

WSDL = """<?xml version="1.0" encoding="utf-8"?>
<wsdl:definitions xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" xmlns:s="http://www.w3.org/2001/XMLSchema"
  xmlns:tns="{ns}" targetNamespace="{ns}" xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/">
  <wsdl:types><s:schema elementFormDefault="qualified" targetNamespace="{ns}">
    <s:element name="FHOpvragenBriefnrs"><s:complexType><s:sequence>
      <s:element minOccurs="1" maxOccurs="1" name="Aanvoerdernr" type="s:int"/>
      <s:element minOccurs="0" maxOccurs="1" name="Softwarecode" type="s:string"/>
      <s:element minOccurs="0" maxOccurs="1" name="Toegangscode" type="s:string"/>
    </s:sequence></s:complexType></s:element>
    <s:element name="FHOpvragenBriefnrsResponse"><s:complexType><s:sequence>
      <s:element minOccurs="0" maxOccurs="1" name="FHOpvragenBriefnrsResult" type="s:string"/>
    </s:sequence></s:complexType></s:element>
  </s:schema></wsdl:types>
  <wsdl:message name="FHOpvragenBriefnrsSoapIn"><wsdl:part name="parameters" element="tns:FHOpvragenBriefnrs"/></wsdl:message>
  <wsdl:message name="FHOpvragenBriefnrsSoapOut"><wsdl:part name="parameters" element="tns:FHOpvragenBriefnrsResponse"/></wsdl:message>
  <wsdl:portType name="FHBriefnrsSoap"><wsdl:operation name="FHOpvragenBriefnrs">
    <wsdl:input message="tns:FHOpvragenBriefnrsSoapIn"/><wsdl:output message="tns:FHOpvragenBriefnrsSoapOut"/>
  </wsdl:operation></wsdl:portType>
  <wsdl:binding name="FHBriefnrsSoap" type="tns:FHBriefnrsSoap">
    <soap:binding transport="http://schemas.xmlsoap.org/soap/http"/>
    <wsdl:operation name="FHOpvragenBriefnrs">
      <soap:operation soapAction="{ns}/FHOpvragenBriefnrs" style="document"/>
      <wsdl:input><soap:body use="literal"/></wsdl:input><wsdl:output><soap:body use="literal"/></wsdl:output>
    </wsdl:operation>
  </wsdl:binding>
  <wsdl:service name="FHBriefnrs"><wsdl:port name="FHBriefnrsSoap" binding="tns:FHBriefnrsSoap">
    <soap:address location="{host}{path}"/></wsdl:port></wsdl:service>
</wsdl:definitions>
""".format(ns=NS, host=HOST, path=PATH)


def check(path, action, body):
    """The Aanvoerdernr of a well-formed request, or raises ValueError with the reason."""
    if path != PATH:
        raise ValueError("path " + path)
    if action != '"%s/FHOpvragenBriefnrs"' % NS:
        raise ValueError("SOAPAction " + str(action))
    root = ET.fromstring(body)
    op = root.find("{%s}Body/{%s}FHOpvragenBriefnrs" % (SOAP, NS))
    if root.tag != "{%s}Envelope" % SOAP or op is None:
        raise ValueError("envelope")
    names = [c.tag for c in op]
    if names != ["{%s}%s" % (NS, n) for n in ("Aanvoerdernr", "Softwarecode", "Toegangscode")]:
        raise ValueError("arguments " + ",".join(names))
    nr = int(op[0].text)
    if op[1].text != "OVK" or int(op[2].text) != nr:
        raise ValueError("argument values")
    return nr


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send(self, status, ctype, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype + "; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == PATH + "?wsdl":
            self.send(200, "text/xml", WSDL)
        else:
            self.send(404, "text/plain", "not found")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            nr = check(self.path, self.headers.get("SOAPAction"), body)
        except (ValueError, ET.ParseError, TypeError) as e:
            self.send(400, "text/plain", "bad request: %s" % e)
            return
        status, ctype, reply, delay = SCENARIOS.get(nr, SCENARIOS[1001])
        if delay:
            time.sleep(delay)
        self.send(status, ctype, reply)

    def log_message(self, fmt, *args):
        sys.stderr.write(fmt % args + "\n")


server = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
server.daemon_threads = True
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(CERT, KEY)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
server.serve_forever()
