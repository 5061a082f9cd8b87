// Placeholder until the room session console lands.
export function RoomConsolePage({ roomParam }: { roomParam: string }) {
  return (
    <div className="admin-page">
      <h1 className="admin-page-title">房间 {roomParam}</h1>
    </div>
  );
}
