// The realtime client page: the Firestore client runs here and hands every
// snapshot to the program as JSON text through the "realtimeHandler" bridge.
import { initializeApp } from 'firebase/app';
import {
  Bytes,
  DocumentReference,
  GeoPoint,
  Timestamp,
  VectorValue,
  collection,
  connectFirestoreEmulator,
  doc,
  getFirestore,
  onSnapshot,
  query,
  where,
} from 'firebase/firestore';

let db = null;
const listeners = new Map();

function send(message) {
  window.webkit.messageHandlers.realtimeHandler.postMessage(JSON.stringify(message));
}

// Firestore values as plain JSON. Numbers stay numbers, so an integer field
// arrives as a JSON integer; values JSON cannot hold take the nearest form.
function plain(value) {
  if (value === null || value === undefined) return null;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map(plain);
  if (value instanceof Timestamp) return timestampText(value);
  if (value instanceof GeoPoint) return { latitude: value.latitude, longitude: value.longitude };
  if (value instanceof Bytes) return value.toBase64();
  if (value instanceof DocumentReference) return value.path;
  if (value instanceof VectorValue) return value.toArray().map(plain);
  const result = {};
  for (const [key, member] of Object.entries(value)) result[key] = plain(member);
  return result;
}

// RFC 3339 with the nanoseconds, as Firestore's own JSON form writes it.
function timestampText(timestamp) {
  const text = timestamp.toDate().toISOString();
  const nanos = String(timestamp.nanoseconds).padStart(9, '0');
  return `${text.slice(0, 19)}.${nanos}Z`;
}

function errorText(error) {
  if (error && error.code) return `${error.code}: ${error.message}`;
  return String((error && error.message) || error);
}

function requireDatabase() {
  if (!db) throw new Error('the realtime database is not configured');
}

function register(id, subscribe) {
  requireDatabase();
  if (listeners.has(id)) throw new Error(`listener ${id} is already registered`);
  const fail = (error) => send({ id, error: errorText(error) });
  try {
    listeners.set(id, subscribe(fail));
  } catch (error) {
    // A bad path or filter throws here; the program hears it as the
    // listener's error, as it would a failure of the stream.
    fail(error);
  }
  return true;
}

window.pvRealtime = {
  configure(settings) {
    if (db) return true;
    const app = initializeApp({ projectId: settings.projectId, apiKey: settings.apiKey });
    db = getFirestore(app);
    if (settings.emulatorHost) connectFirestoreEmulator(db, settings.emulatorHost, settings.emulatorPort);
    return true;
  },

  listenToDocument(id, segments) {
    return register(id, (fail) =>
      onSnapshot(
        doc(db, ...segments),
        (snapshot) => {
          const exists = snapshot.exists();
          send({ id, document: { exists, data: exists ? plain(snapshot.data()) : null } });
        },
        fail,
      ),
    );
  },

  listenToQuery(id, segments, field, greaterThan) {
    return register(id, (fail) =>
      onSnapshot(
        query(collection(db, ...segments), where(field, '>', greaterThan)),
        (snapshot) => {
          const changes = snapshot.docChanges().map((change) => ({
            kind: change.type,
            id: change.doc.id,
            data: plain(change.doc.data()),
          }));
          send({ id, changes });
        },
        fail,
      ),
    );
  },

  remove(id) {
    const unsubscribe = listeners.get(id);
    listeners.delete(id);
    if (unsubscribe) unsubscribe();
    return true;
  },
};
