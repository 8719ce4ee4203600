#!/usr/bin/python3
"""Writes the mail fixtures of the mailbox tests with Python's email package (run by hand)."""
import os
from email.message import EmailMessage
from email.policy import SMTP

here = os.path.dirname(os.path.abspath(__file__))
EDI = "UNB+UNOA:3+8713783000000:14+8712345000000:14+121212:1200+REF1'\r\nUNH+1+APERAK:D:96A:UN'\r\nUNT+2+1'\r\nUNZ+1+REF1'\r\n"


def base(subject):
    m = EmailMessage(policy=SMTP)
    m["From"] = "edi@veiling.example"
    m["To"] = "kweker@example.nl"
    m["Subject"] = subject
    return m


def write(name, m):
    with open(os.path.join(here, name), "wb") as f:
        f.write(m.as_bytes())


m = base("APERAK;OVK")
m.set_content("Zie bijlage.\n")
m.add_attachment(EDI.encode(), maintype="application", subtype="EDIFACT", filename="first.edi")
m.add_attachment(b"SECOND'\r\n", maintype="application", subtype="EDIFACT", filename="second.edi")
write("two-attachments.eml", m)

m = base("EDA")
m.set_content("body\n")
m.add_attachment(EDI.encode(), maintype="application", subtype="octet-stream", disposition="attachment")
write("no-name.eml", m)

m = base("EDA")
m.set_content("LINE1'\nLINE2'\n")
m.add_attachment(b"", maintype="application", subtype="EDIFACT", filename="empty.edi")
write("empty-attachment.eml", m)

m = base("Alleen tekst")
m.set_content("UNH+1+ORDERS'\nUNT+2+1'\n")
write("body-only.eml", m)

m = base("EDA")
m.set_content("body\n")
m.add_attachment(EDI.encode(), maintype="application", subtype="EDIFACT", filename="../../x")
write("traversal.eml", m)

m = base("EDA")
m.set_content("body\n")
m.add_attachment(EDI.encode(), maintype="application", subtype="EDIFACT", filename="/etc/passwd")
write("absolute.eml", m)

m = base("Afrekening \u00e9\u00e9n")
m.set_content("body\n")
m.add_attachment(EDI.encode(), maintype="application", subtype="EDIFACT", filename="afrekening \u00e9\u00e9n.edi")
write("rfc2231-name.eml", m)
