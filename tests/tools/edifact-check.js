#!/usr/bin/env node
// Reads back interchanges written by the program with the edifact package and checks their frame:
// level A characters only, one segment per line, UNT and UNZ counts and references.
// Usage: node edifact-check.js FILE...   (exit code 0 when every file passes)
'use strict';
const fs = require('fs');
const Parser = require('edifact/parser.js');
const Validator = require('edifact/validator.js');

function parse(text) {
  const parser = new Parser(new Validator());
  const segments = [];
  let elements;
  let components;
  parser.on('opensegment', (name) => {
    elements = [];
    segments.push({ name, elements });
  });
  parser.on('element', () => {
    components = [];
    elements.push(components);
  });
  parser.on('component', (data) => components.push(data));
  parser.write(text);
  parser.end();
  return segments;
}

function value(segment, element, component) {
  const e = segment.elements[element];
  return e === undefined ? undefined : e[component || 0];
}

function check(text) {
  const errors = [];
  const lines = text.split(/\r?\n/);
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  // One segment per line: a line ends in a terminator that is not released.
  lines.forEach((line, i) => {
    if (!/^[A-Z]{3}\+/.test(line) || !/(^|[^?])(\?\?)*'$/.test(line) || /(^|[^?])(\?\?)*'./.test(line))
      errors.push(`line ${i + 1} is not one segment: ${line}`);
  });
  let segments;
  try {
    segments = parse(text);
  } catch (e) {
    errors.push(`not readable as UNOA: ${e.message}`);
    return errors;
  }
  if (segments.length !== lines.length) errors.push(`${segments.length} segments on ${lines.length} lines`);
  let unb = null;
  let unh = -1;
  let messages = 0;
  segments.forEach((s, i) => {
    if (s.name === 'UNB') {
      if (unb) errors.push('UNB inside an interchange');
      unb = s;
      messages = 0;
      if (value(s, 0, 0) !== 'UNOA' || value(s, 0, 1) !== '2') errors.push('UNB does not declare UNOA:2');
    } else if (s.name === 'UNH') {
      if (!unb) errors.push('UNH outside an interchange');
      if (unh >= 0) errors.push('UNH inside a message');
      unh = i;
      messages += 1;
    } else if (s.name === 'UNT') {
      if (unh < 0) {
        errors.push('UNT without UNH');
        return;
      }
      const count = i - unh + 1;
      if (value(s, 0) !== String(count)) errors.push(`UNT says ${value(s, 0)} segments, the message has ${count}`);
      if (value(s, 1) !== value(segments[unh], 0)) errors.push(`UNT reference ${value(s, 1)} is not UNH's ${value(segments[unh], 0)}`);
      unh = -1;
    } else if (s.name === 'UNZ') {
      if (!unb) {
        errors.push('UNZ without UNB');
        return;
      }
      if (unh >= 0) errors.push('UNZ inside a message');
      if (value(s, 0) !== String(messages)) errors.push(`UNZ says ${value(s, 0)} messages, the interchange has ${messages}`);
      if (value(s, 1) !== value(unb, 4)) errors.push(`UNZ reference ${value(s, 1)} is not UNB's ${value(unb, 4)}`);
      unb = null;
    } else if (unh < 0) {
      errors.push(`${s.name} outside a message`);
    }
  });
  if (unb) errors.push('interchange without UNZ');
  if (segments.length === 0) errors.push('no segments');
  return errors;
}

let failed = false;
for (const file of process.argv.slice(2)) {
  const errors = check(fs.readFileSync(file, 'latin1'));
  for (const e of errors) console.log(`${file}: ${e}`);
  if (errors.length) failed = true;
}
process.exit(failed || process.argv.length < 3 ? 1 : 0);
