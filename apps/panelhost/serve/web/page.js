// What every part of the live panel's page uses: an element by id, the
// message line, and a JSON POST to the server whose refusal is said there.
'use strict';

export const $ = (id) => document.getElementById(id);

export function say(text) { $('message').textContent = text || ''; }

export async function post(path, body) {
  const response = await fetch(path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  if (!response.ok) {
    let message = response.statusText;
    try { message = (await response.json()).error || message; } catch (e) { /* not JSON */ }
    say(message);
    throw new Error(message);
  }
  say('');
  return response;
}
